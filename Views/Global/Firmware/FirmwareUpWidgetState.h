#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QUrl>

#include "Views/Global/Firmware/FirmwareImageCheck.h"

class QWidget;
class VNDevice;

// What the firmware page shows per variant and how it judges a chosen or typed
// file; the page only wires these to its widgets.
class FirmwareUpWidgetState {
public:
    static QString getUpdateFirwarePath(const QString& deviceName);
    // Untranslated; empty for an unknown device.
    static QString getFiewareUpdateString(const QString& deviceName);
    // The variant's image on the file storage; empty without a usable host or
    // for an unknown device.
    static QUrl getFirmwareUpdateUrl(const QString& deviceName);
    // host + path on the file storage: https only, plain http only on the
    // loopback address (local test servers); empty otherwise.
    static QUrl fileStorageUrl(const QString& path);
    // One text line indented like the other rows (text already translated).
    static QWidget* getText(const QString& text, double width, const QColor& color, QWidget* parent = nullptr);

    // Browse refuses a name not ending in "bin" besides everything Update Now refuses.
    static FirmwareImageCheck::Refusal browseVerdict(const QString& path, FirmwareImageCheck::Read read,
                                                     const QByteArray& bytes, const VNDevice* device);
    // Update Now takes any name; the read, the tag and the image itself are checked.
    static FirmwareImageCheck::Refusal updateVerdict(const QString& path, FirmwareImageCheck::Read read,
                                                     const QByteArray& bytes, const VNDevice* device);
};
