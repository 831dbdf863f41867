#pragma once

#include "native/src/VNRegularFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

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

} // namespace VNUserFile
