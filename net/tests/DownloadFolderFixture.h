#pragma once

// A download folder of the test's own, inside a temporary folder that goes
// with the test, for tests that download into it and look at what is left.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "net/DownloadFolder.h"

class DownloadFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("cache/downloads"));
        DownloadFolder::setLocationForTests(folder);
    }
    void TearDown() override { DownloadFolder::setLocationForTests(QString()); }

    // Every entry of the download folder, hidden partial files included.
    QStringList leftovers() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root;
    QString folder;
};
