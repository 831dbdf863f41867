#pragma once

#include <QWidget>

// The patch management page shown under the app bar; its content comes with its own screens.
class PatchManage : public QWidget {
    Q_OBJECT
public:
    explicit PatchManage(QWidget* parent = nullptr);
};
