#include "Views/Global/Firmware/FirmwareImageCheck.h"

#include <QFile>
#include <QFileInfo>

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
    if (fd < 0) {
        struct stat st {};
        if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return Read::NotAFile;
        return Read::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Read::NotAFile;
    }
    if (st.st_size > cap) {
        ::close(fd);
        return Read::TooLarge;
    }
    QByteArray bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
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
    if (device == nullptr || !device->isDeviceFirmware(span))
        return Verdict::WrongVariant;
    return structureOk(bytes) ? Verdict::Ok : Verdict::BadImage;
}

QString versionLabel(const QByteArray& bytes)
{
    if (bytes.size() < 34)
        return {};
    auto at = [&](int i) { return QString::number(quint8(bytes.at(i))); };
    return QStringLiteral("V ") + at(11) + QLatin1Char('.') + at(10) + QLatin1Char('.') + at(33);
}

bool hasBinSuffix(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.mid(dot + 1)) == QLatin1String("bin");
}

}  // namespace FirmwareImageCheck
