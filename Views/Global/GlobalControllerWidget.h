#pragma once

#include <QWidget>

// The global settings page shown under the app bar; its content comes with its own screens.
class GlobalControllerWidget : public QWidget {
    Q_OBJECT
public:
    explicit GlobalControllerWidget(QWidget* parent = nullptr);
};
