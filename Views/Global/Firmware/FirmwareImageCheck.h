#pragma once

#include <QByteArray>
#include <QString>

class VNDevice;

// The one check of a firmware image before the unit is sent into its loader:
// used by Browse, Update Now and a finished download alike. A file passes only
// when it fits the connected variant and the transfer's own reader accepts its
// header, checksum and section table, so the unit never restarts for an image
// the transfer would then refuse.
namespace FirmwareImageCheck {

// No image comes near this; anything larger is refused without reading it whole.
constexpr qint64 kMaxImageBytes = 32LL * 1024 * 1024;

enum class Read { Ok, NotAFile, Unreadable, TooLarge };

// Reads at most cap + 1 bytes of the regular file at path (a folder, a pipe or a
// device is NotAFile; it is opened without blocking). *out is empty unless Ok.
Read readImage(const QString& path, QByteArray* out, qint64 cap = kMaxImageBytes);

enum class Verdict { Ok, WrongVariant, BadImage };

// The model tag through the device's own test, then the transfer's structure check.
Verdict check(const QByteArray& bytes, const VNDevice* device);
// The structure part alone (header, checksum, sections).
bool structureOk(const QByteArray& bytes);

// "V " + bytes 11, 10 and 33 in decimal; empty for an image shorter than 34 bytes.
QString versionLabel(const QByteArray& bytes);

// The name's text after its last "." (the whole name without one) is exactly "bin".
bool hasBinSuffix(const QString& path);

}  // namespace FirmwareImageCheck
