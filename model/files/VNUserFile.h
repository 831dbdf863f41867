#pragma once

#include "native/src/VNRegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// The editor's side of the library's guarded read: every file the user picks
// (preset files, firmware images) is read through this, so a named pipe or a
// device never blocks the UI thread or fills the memory.
namespace VNUserFile {

// The bytes of the regular file at path into *out. On TooLarge *out holds the
// first cap + 1 bytes; on any other failure it is empty.
inline vnfile::ReadStatus read(const QString &path, qsizetype cap, QByteArray *out)
{
    out->clear();
    const QByteArray native = QFile::encodeName(path);
    const vnfile::ReadStatus s = vnfile::readRegularFile(
        native.constData(), static_cast<std::size_t>(cap),
        [out](const char *p, std::size_t n) { out->append(p, static_cast<qsizetype>(n)); });
    if (s != vnfile::ReadStatus::Ok && s != vnfile::ReadStatus::TooLarge)
        out->clear();
    return s;
}

// True when something is at path that is neither a regular file nor a folder
// (a named pipe, a device, a socket). Only the file's type is looked at: it is
// never opened, so a pipe cannot block.
inline bool isSpecialFile(const QString &path)
{
#ifdef _WIN32
    Q_UNUSED(path);
    return false;
#else
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    return !native.isEmpty() && ::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)
           && !S_ISDIR(st.st_mode);
#endif
}

// What every page says of such a pick, as the firmware page does; each page
// adds what to choose instead (the whole text is its translation key).
inline QString notRegularFileText()
{
    return QStringLiteral("This is not a regular file (it is a pipe, a device or another special file). ");
}

} // namespace VNUserFile
