/*
 * Runs the control tests under one QApplication, which widgets need. The application names, the
 * preferences object and the catalogue are set up before the tests start, and prefs lives until
 * they have finished.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/catalogue/VNModelManagerCenter.h"
#include "res/AppPreferences.h"
#include "res/testing/PrivatePreferences.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantor"));
    QApplication::setApplicationName(QStringLiteral("kx264-controls-test"));
    PrivatePreferences prefs;
    // The knobs look their category up in the shared catalogue.
    VNModelManagerCenter::sharedInstance()->loadFromFile(qEnvironmentVariable("VN_SOURCE_DIR") +
                                                         QStringLiteral("/assets/data/algorithm.json"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
