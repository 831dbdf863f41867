/*
 * Reads a candidate firmware file into memory, decides whether it may be sent, and keeps one
 * accepted image with a private copy on disk. The usual path is readImage(), judge() on the bytes
 * it returned, then hold() or keepForUnit(), whose returned path is later handed to heldAt() to
 * prove the copy is unchanged. The held image and its waiting flag live in one process-wide Holder
 * without a lock, so the callers have to stay on one thread. Each new hold() replaces the previous
 * image and clears the flag.
 */
#include "Views/Global/Firmware/FirmwareImageCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <span>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VNFirmwareImage.h"
#include "usb_tools/VNDevice.h"

namespace FirmwareImageCheck {

Read readImage(const QString& path, QByteArray* out, qint64 cap)
{
    out->clear();
    if (path.isEmpty())
        return Read::NotAFile;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a named pipe must not hang the UI thread in open().
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // What is there, when it is not a regular file: nothing or a folder, or something special.
    auto kind = [](const struct stat& st) { return S_ISDIR(st.st_mode) ? Read::NotAFile : Read::NotRegular; };
    if (fd < 0) {
        struct stat st {};
        // open() fails for a socket as well as for a file without read permission, so the path is
        // looked at again to tell them apart: the first gives NotRegular, the second Unreadable.
        if (::stat(native.constData(), &st) != 0)
            return Read::NotAFile;
        if (!S_ISREG(st.st_mode))
            return kind(st);
        return Read::Unreadable;
    }
    struct stat st {};
    // fstat() describes the descriptor already open, so type and size belong to the file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Read::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return kind(st);
    }
    // The limit is inclusive: with the default cap a file of 33554432 bytes is read, one of
    // 33554433 is refused before any read.
    if (st.st_size > cap) {
        ::close(fd);
        return Read::TooLarge;
    }
    QByteArray bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal that interrupts read() is no failure; the same read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return Read::Unreadable;
        }
        if (n == 0)
            break;
        bytes.append(buf, qsizetype(n));
        // The size seen at open may have grown since.
        if (bytes.size() > cap) {
            ::close(fd);
            return Read::TooLarge;
        }
    }
    ::close(fd);
    *out = std::move(bytes);
    return Read::Ok;
}

bool structureOk(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    VNFirmwareImage image;
    return image.parse(std::vector<uint8_t>(p, p + bytes.size())) == VNFirmwareImage::Result::Ok;
}

Verdict check(const QByteArray& bytes, const VNDevice* device)
{
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    // The null test comes first because the tag test is a call on the device; without a unit no
    // image can match.
    if (device == nullptr || !device->isDeviceFirmware(span))
        return Verdict::WrongVariant;
    return structureOk(bytes) ? Verdict::Ok : Verdict::BadImage;
}

QString versionLabel(const QByteArray& bytes)
{
    if (bytes.size() < 34)
        return {};
    // The cast to quint8 keeps bytes above 127 positive: 0xC8 prints as 200, not -56. Bytes 11, 10
    // and 33 holding 1, 0 and 6 give "V 1.0.6".
    auto at = [&](int i) { return QString::number(quint8(bytes.at(i))); };
    return QStringLiteral("V ") + at(11) + QLatin1Char('.') + at(10) + QLatin1Char('.') + at(33);
}

bool hasBinSuffix(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "fw.bin" and a file named just "bin" pass; "fw.BIN" and "fw.bin.txt" do not, as the
    // comparison is case-sensitive and takes the last dot.
    return (dot < 0 ? name : name.mid(dot + 1)) == QLatin1String("bin");
}

Refusal judge(const QString& path, Read read, const QByteArray& bytes, const QString& variantName, bool needBinName)
{
    if (path.isEmpty())
        return Refusal::NoPath;
    // The read result is settled before the bytes are looked at, since they are empty after a
    // failed read and would be reported as the wrong variant.
    switch (read) {
    case Read::Ok: break;
    case Read::NotAFile: return Refusal::NotAFile;
    case Read::NotRegular: return Refusal::NotRegular;
    case Read::Unreadable: return Refusal::Unreadable;
    case Read::TooLarge: return Refusal::TooLarge;
    }
    if (needBinName && !hasBinSuffix(path))
        return Refusal::NotBin;
    const QString tag = VNDevice::modelTagForName(variantName);
    // The tag occupies bytes 16 to 20, hence the minimum of 21 bytes. An unknown variant has an
    // empty tag and is refused rather than compared.
    if (tag.isEmpty() || bytes.size() < 21 || bytes.mid(16, 5) != tag.toLatin1())
        return Refusal::WrongVariant;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    VNFirmwareImage image;
    switch (image.parse(std::vector<uint8_t>(p, p + bytes.size()))) {
    case VNFirmwareImage::Result::Ok: return Refusal::None;
    case VNFirmwareImage::Result::BadMagic: return Refusal::NotAnImage;
    case VNFirmwareImage::Result::BadChecksum: return Refusal::Damaged;
    case VNFirmwareImage::Result::OutOfRange:
    case VNFirmwareImage::Result::NotAFile:
    case VNFirmwareImage::Result::Unreadable: break;
    }
    // Reached by the parser results that are neither success, bad magic nor a bad checksum, such
    // as a section that runs past the end.
    return Refusal::Incomplete;
}

// Callers pass the result to vnTr() as a key, so changing a sentence, its trailing space included,
// changes the key. None gives an empty string.
QString refusalText(Refusal r)
{
    switch (r) {
    case Refusal::None: return {};
    case Refusal::NoPath: return QStringLiteral("Please check the file path you want to update and try again. ");
    case Refusal::NotAFile:
        return QStringLiteral("The file cannot be found, or it is a folder. Please choose the firmware file again. ");
    case Refusal::Unreadable:
        return QStringLiteral("The file cannot be read. Please check that you may open it and try again. ");
    case Refusal::TooLarge:
        return QStringLiteral("The file is too large to be a firmware image. Please choose the firmware file (.bin). ");
    case Refusal::NotBin: return QStringLiteral("Please check the file you want to update and try again. ");
    case Refusal::WrongVariant: return QStringLiteral("The firmware file is not compatible with your device. ");
    case Refusal::NotAnImage:
        return QStringLiteral("The file is not a firmware image. Please choose the firmware file (.bin). ");
    case Refusal::Incomplete:
        return QStringLiteral("The firmware file is incomplete. Please download it again. ");
    case Refusal::Damaged:
        return QStringLiteral("The firmware file is damaged (its checksum does not match). Please download it again. ");
    case Refusal::NotRegular:
        return QStringLiteral("This is not a regular file (it is a pipe, a device or another special file). Please "
                              "choose the firmware file (.bin). ");
    case Refusal::NoPrivateCopy:
        return QStringLiteral("The firmware cannot be copied to a private folder for the update. Please check that "
                              "the temporary folder exists and has free space, then try again. ");
    case Refusal::Changed:
        return QStringLiteral("The downloaded firmware file changed on disk after it was checked, so it was not "
                              "sent. Please download it again. ");
    }
    return {};
}

namespace {

struct Holder {
    std::unique_ptr<QTemporaryDir> dir;  // created 0700
    std::optional<HeldImage> image;
    // Set by keepForUnit() once the copy is written; hold(), releaseHeld() and stopWaiting() clear
    // it.
    bool waitingForUnit = false;
};

Holder& holder()
{
    static Holder h;
    return h;
}

}  // namespace

QString hold(const QByteArray& bytes, const QString& variant)
{
    Holder& h = holder();
    // The old record goes before anything can fail, so a failed hold() leaves no image held
    // instead of the previous one.
    h.image.reset();
    h.waitingForUnit = false;
    // The folder is made once and reused, so successive images share the same firmware.bin path.
    // QTemporaryDir replaces the XXXXXX with random characters and deletes the folder when the
    // Holder is destroyed.
    if (!h.dir || !h.dir->isValid()) {
        const QString base = privateCopyBase();
        if (base.isEmpty())
            return {};
        h.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/kx264-firmware-XXXXXX"));
    }
    if (!h.dir->isValid())
        return {};
    const QString path = h.dir->filePath(QStringLiteral("firmware.bin"));
    // QSaveFile writes to a temporary file and renames it on commit(), so a full disk or short
    // write does not leave half an image at path.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return {};
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    h.image = HeldImage{bytes, variant, versionLabel(bytes), path};
    return path;
}

std::optional<HeldImage> heldAt(const QString& path)
{
    const Holder& h = holder();
    if (!h.image || path.isEmpty() || h.image->path != path)
        return std::nullopt;
    QByteArray now;
    // The whole file is compared with the bytes in memory, so a change of even one byte since
    // hold() yields nothing.
    if (readImage(path, &now) != Read::Ok || now != h.image->bytes)
        return std::nullopt;
    return h.image;
}

std::optional<HeldImage> held() { return holder().image; }

void releaseHeld()
{
    Holder& h = holder();
    // The file is removed before the record that knows its path is reset; the folder stays for the
    // next hold().
    if (h.image)
        QFile::remove(h.image->path);
    h.image.reset();
    h.waitingForUnit = false;
}

QString keepForUnit(const QByteArray& bytes, const QString& variant)
{
    const QString path = hold(bytes, variant);
    // This must follow hold(), which clears the flag; if the copy could not be written the path is
    // empty and nothing waits.
    holder().waitingForUnit = !path.isEmpty();
    return path;
}

bool keptChangedFor(const QString& variant)
{
    const Holder& h = holder();
    // The counterpart of keptFor(): both need a waiting image of this variant, but this one is
    // true when heldAt() rejects the copy.
    return h.waitingForUnit && h.image && h.image->variant == variant && !heldAt(h.image->path);
}

QString privateCopyBase()
{
    // An absolute folder that exists: a missing TMPDIR must not send the copy to "/".
    auto usable = [](const QString& dir) { return !dir.isEmpty() && QDir::isAbsolutePath(dir) && QFileInfo(dir).isDir(); };
    const QString temp = QDir::tempPath();
    if (usable(temp))
        return QDir::cleanPath(temp);
    // The user's runtime folder as the session set it (Qt's own fallback for it lies under the temporary folder).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (usable(runtime))
        return QDir::cleanPath(runtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Only the cache folder is created when missing; the temporary and runtime folders have to
    // exist already.
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache) && QDir().mkpath(cache) && usable(cache))
        return QDir::cleanPath(cache);
    return {};
}

std::optional<HeldImage> keptFor(const QString& variant)
{
    const Holder& h = holder();
    // Without the waiting flag an image held for an ordinary update would also be offered as a
    // kept download.
    if (!h.waitingForUnit || !h.image || h.image->variant != variant)
        return std::nullopt;
    return heldAt(h.image->path);
}

void stopWaiting() { holder().waitingForUnit = false; }

}  // namespace FirmwareImageCheck
