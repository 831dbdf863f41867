#include <QApplication>
#include <gtest/gtest.h>

#include "res/testing/PrivatePreferences.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Preferences the tests set stay out of the user's own settings.
    PrivatePreferences prefs;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
