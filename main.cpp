#include <QApplication>

#include <memory>

#include "Views/AppStartup.h"
#include "Views/AppWindow.h"
#include "res/AppPreferences.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kx264"));
    QApplication::setOrganizationName(QStringLiteral("Vantor"));
    AppPreferences::openStore(qEnvironmentVariable("KX264_SETTINGS_DIR"));

    std::unique_ptr<AppWindow> window(AppStartup::run());
    return app.exec();
}
