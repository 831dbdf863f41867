/*
 * Runs the factory tests with private preferences and the catalogue loaded from the source tree
 * named by VN_SOURCE_DIR.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "usb_tools/testing/TestStateHome.h"
#include "model/catalogue/VNModelManagerCenter.h"
#include "res/AppPreferences.h"
#include "res/testing/PrivatePreferences.h"

#ifdef VN_FACTORY_UNIT_TEST
#include "usb_tools/testing/LinkSimulatedUnit.h"
std::string factoryUnitSocket()
{
    // Static, so each call returns the same path.
    static const std::string path = LinkSimulatedUnit::socketPath("param-factory");
    return path;
}
#endif

int main(int argc, char** argv)
{
#ifdef VN_FACTORY_UNIT_TEST
    ::setenv("VNUSBTOOLS_LOOPBACK", factoryUnitSocket().c_str(), 1);
    // The environment is set up before QApplication and the catalogue exist, so neither starts
    // with the user's own state.
    useTestStateHome();
#endif
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantor"));
    QApplication::setApplicationName(QStringLiteral("kx264-factory-test"));
    PrivatePreferences prefs;
    // Loaded once, before the tests, which all share this catalogue.
    VNModelManagerCenter::sharedInstance()->loadFromFile(qEnvironmentVariable("VN_SOURCE_DIR") +
                                                         QStringLiteral("/assets/data/algorithm.json"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
