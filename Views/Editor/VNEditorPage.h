#pragma once

#include <QWidget>

// The preset editor page shown under the app bar; its content comes with its own screens.
class VNEditorPage : public QWidget {
    Q_OBJECT
public:
    explicit VNEditorPage(QWidget* parent = nullptr);
};
