#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class VNDevice;

// The one check of a firmware image before the unit is sent into its loader:
// used by Browse, Update Now and a finished download alike. A file passes only
// when it fits the connected variant and the transfer's own reader accepts its
// header, checksum and section table, so the unit never restarts for an image
// the transfer would then refuse.
namespace FirmwareImageCheck {

// No image comes near this; anything larger is refused without reading it whole.
constexpr qint64 kMaxImageBytes = 32LL * 1024 * 1024;

enum class Read { Ok, NotAFile, Unreadable, TooLarge, NotRegular };

// Reads at most cap + 1 bytes of the regular file at path (missing or a folder
// is NotAFile; a pipe, a device or a socket is NotRegular; it is opened without
// blocking). *out is empty unless Ok.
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

// Why a file is refused, most basic reason first. None: it may be sent.
enum class Refusal {
    None,
    NoPath,        // nothing typed
    NotAFile,      // missing or a folder
    NotRegular,    // a pipe, a device or a socket
    Unreadable,    // exists but cannot be opened or read
    TooLarge,      // larger than kMaxImageBytes
    NotBin,        // the name does not end in "bin" (Browse only)
    WrongVariant,  // the model tag is not that of the unit (or no unit)
    NotAnImage,    // no "FRMW" header
    Incomplete,    // the checksum range or a section reaches past the end
    Damaged,       // the checksum does not match
    NoPrivateCopy, // the private copy that is sent cannot be written
    Changed,       // a kept download changed on disk since it was checked
};

// Every test that can refuse a file, in one place and on the bytes that were
// read: the read result, the name (when asked for), the tag of variantName and
// the transfer's own structure check. What passes here is what gets sent.
Refusal judge(const QString& path, Read read, const QByteArray& bytes, const QString& variantName,
              bool needBinName);
// The text (untranslated key) telling the user why, and what to do.
QString refusalText(Refusal r);
// True for the refusals whose text the firmware page shows as not compatible.
inline bool isStructural(Refusal r)
{
    return r == Refusal::NotAnImage || r == Refusal::Incomplete || r == Refusal::Damaged;
}

// An image that passed judge(), held in memory and written to a private file
// that only this process writes; the transfer reads that file, so the bytes
// sent are the bytes checked whatever happens to the file the user chose.
struct HeldImage {
    QByteArray bytes;
    QString variant;  // the device name it was checked for
    QString label;    // "V 1.0.6"
    QString path;     // the private copy
};
// Replaces the image held before. Empty when the private copy cannot be written.
QString hold(const QByteArray& bytes, const QString& variant);
// The held image whose private copy is at path and still holds exactly its bytes.
std::optional<HeldImage> heldAt(const QString& path);
// The image held now, if any (its copy is not re-read).
std::optional<HeldImage> held();
void releaseHeld();

// A checked download whose unit was not there when it ended: held like any
// checked image, and marked as waiting for a unit of its variant.
QString keepForUnit(const QByteArray& bytes, const QString& variant);
// The kept image when it waits for a unit of this variant.
std::optional<HeldImage> keptFor(const QString& variant);
// An image waits for a unit of this variant, but its private copy no longer
// holds the bytes that were checked: it is not sent.
bool keptChangedFor(const QString& variant);
// Where the private copies go: the temporary folder when it exists, else the
// user's runtime or cache folder; empty when there is none.
QString privateCopyBase();
// It waits no more (it stays held).
void stopWaiting();

}  // namespace FirmwareImageCheck
