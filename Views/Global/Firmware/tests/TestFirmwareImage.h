#pragma once

// Firmware images for the firmware page's tests, built with the transfer
// tests' own writer: a well-formed image for a model tag, or one whose
// checksum no longer holds.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "FirmwareImageWriter.h"

namespace fwimage {

// sectionUnit scales the four sections (6, 3, 2 and 1 units long).
inline QByteArray bytes(const std::string& model, uint8_t major = 1, uint8_t minor = 0, uint8_t build = 6,
                        size_t sectionUnit = 100)
{
    fwtest::Image img;
    img.model = model;
    img.major = major;
    img.minor = minor;
    img.build = build;
    img.sections = {fwtest::pattern(6 * sectionUnit, 1), fwtest::pattern(3 * sectionUnit, 2),
                    fwtest::pattern(2 * sectionUnit, 3), fwtest::pattern(sectionUnit, 4)};
    const auto b = img.bytes();
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// A good image with one byte inside its first section flipped.
inline QByteArray badChecksum(const std::string& model, size_t sectionUnit = 100)
{
    QByteArray b = bytes(model, 1, 0, 6, sectionUnit);
    b[100] = char(b.at(100) ^ 0x5A);
    return b;
}

inline QString put(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

}  // namespace fwimage
