#pragma once

// A test process's preferences, in a folder of its own that goes at the end.
// Made after the QApplication (whose names the store takes); at the end the
// store is written and closed before its folder is removed: left open, it
// would write itself at exit into a folder made again.

#include <QString>
#include <QTemporaryDir>

#include "res/AppPreferences.h"

class PrivatePreferences
{
public:
    PrivatePreferences() { AppPreferences::openStore(m_dir.path()); }
    ~PrivatePreferences() { AppPreferences::closeStore(); }
    PrivatePreferences(const PrivatePreferences&) = delete;
    PrivatePreferences& operator=(const PrivatePreferences&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
