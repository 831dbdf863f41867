/*
 * Maps a device name to its picture, instruction and image address by exact, case-sensitive
 * comparison, and joins the stored host setting with a fixed path into a download address. No
 * state is kept between calls: the host is read from the preferences each time, so a changed
 * setting counts from the next call. An unknown name gives an empty instruction and address, and
 * an unusable host an empty address, so callers have to test for that.
 */
#include "Views/Global/Firmware/FirmwareUpWidgetState.h"

#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QWidget>

#include "dialog/DialogFrame.h"
#include "usb_tools/VNDevice.h"
#include "res/AppPreferences.h"
#include "res/VNFonts.h"
#include "Views/Global/widgets/ScaledSizes.h"
#include "vn_components_package/ScreenAdapt.h"

using FirmwareImageCheck::Read;

QString FirmwareUpWidgetState::getUpdateFirwarePath(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("assets/image/global/global_settings_img_firmware_update_note_253.png");
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("assets/image/global/global_settings_img_firmware_update_note_218.png");
    // One known variant and every unknown name end here, so the picture path is never empty,
    // unlike the instruction and the address.
    return QStringLiteral("assets/image/global/global_settings_img_firmware_update_note.png");
}

QString FirmwareUpWidgetState::getFiewareUpdateString(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stage"))
        return QStringLiteral("2, Press and hold the \"MODE\" , 6, 7 footswitches together, then power on.");
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return QStringLiteral("2, Press and hold the 3, 4 footswitches along with the MENU/VALUE knob, then power on.");
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return QStringLiteral("2, Press and hold the middle and the right footswitches along with the MENU/VALUE knob, "
                              "then power on.");
    return {};
}

QUrl FirmwareUpWidgetState::fileStorageUrl(const QString& path)
{
    QString host = AppPreferences::instance().fileStorageHost();
    // QUrl reads a trailing slash as a path, and a host with a path is refused below. Dropping
    // every one lets a host that ends in "//" pass.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QUrl base(host, QUrl::StrictMode);
    // A host with a path, a query ("?" alone counts), a fragment or a user name is refused.
    if (host.isEmpty() || !base.isValid() || base.host().isEmpty() || !base.path().isEmpty() || base.hasQuery() ||
        base.hasFragment() || !base.userInfo().isEmpty() || !path.startsWith(QLatin1Char('/')))
        return {};
    // Only a numeric address parses here. A name such as localhost gives a null address, so it
    // does not count as loopback and plain http to it is refused.
    const QHostAddress addr(base.host());
    const bool loopback = !addr.isNull() && addr.isLoopback();
    if (base.scheme() != QLatin1String("https") && !(base.scheme() == QLatin1String("http") && loopback))
        return {};
    // The host's scheme and authority, then the file's path: nothing of the setting can move the path.
    QUrl url;
    url.setScheme(base.scheme());
    // Host and port only: an empty user part ("https://@host") is no part of it.
    url.setHost(base.host(QUrl::FullyEncoded), QUrl::StrictMode);
    // port() is -1 when the setting names none, and setPort(-1) leaves the port out, so the
    // scheme's default applies.
    url.setPort(base.port());
    // Escapes in the path are kept: "%20" stays one encoded space and its percent sign is not
    // encoded again.
    url.setPath(path, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl FirmwareUpWidgetState::getFirmwareUpdateUrl(const QString& deviceName)
{
    if (deviceName == QLatin1String("Corvane II Stage"))
        return fileStorageUrl(QStringLiteral("/prod/kx-264/KX-264.bin"));
    if (deviceName == QLatin1String("Corvane II MIDI"))
        return fileStorageUrl(QStringLiteral("/prod/kx-253/KX-253.bin"));
    if (deviceName == QLatin1String("Corvane II Stomp"))
        return fileStorageUrl(QStringLiteral("/prod/kx-218/KX-218.bin"));
    return {};
}

QWidget* FirmwareUpWidgetState::getText(const QString& text, double width, const QColor& color, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    ScaledSizes::margins(w, row, 50, 0, 0, 0);
    auto* l = DialogFrame::plainLabel(text, VNFonts::size15, color, w);
    l->setWordWrap(true);
    ScaledSizes::fixedWidth(l, width);
    row->addWidget(l);
    row->addStretch(1);
    return w;
}

FirmwareImageCheck::Refusal FirmwareUpWidgetState::browseVerdict(const QString& path, Read read,
                                                                  const QByteArray& bytes, const VNDevice* device)
{
    // Without a device the judge gets an empty name. The final true asks for the file name check
    // that updateVerdict leaves out.
    return FirmwareImageCheck::judge(path, read, bytes, device ? device->name() : QString(), true);
}

FirmwareImageCheck::Refusal FirmwareUpWidgetState::updateVerdict(const QString& path, Read read,
                                                                  const QByteArray& bytes, const VNDevice* device)
{
    return FirmwareImageCheck::judge(path, read, bytes, device ? device->name() : QString(), false);
}
