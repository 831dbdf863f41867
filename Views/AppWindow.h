#pragma once

#include <QMainWindow>

// The editor's top-level window.
class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);
};
