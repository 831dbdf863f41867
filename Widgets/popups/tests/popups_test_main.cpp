/*
 * Runs the GoogleTest cases inside one QApplication, which must exist before a test creates a
 * widget and outlives the whole run.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "res/AppPreferences.h"
#include "res/testing/PrivatePreferences.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantor"));
    QApplication::setApplicationName(QStringLiteral("kx264-popups-test"));
    PrivatePreferences prefs;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
