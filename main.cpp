#include <QApplication>

#include "Views/AppWindow.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kx264"));
    QApplication::setOrganizationName(QStringLiteral("Vantor"));

    AppWindow window;
    window.show();
    return app.exec();
}
