#include "Views/AppWindow.h"

AppWindow::AppWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvane II Editor"));
    resize(1300, 740);
}
