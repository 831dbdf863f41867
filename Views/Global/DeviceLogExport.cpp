/*
 * Requests the device's system log and writes the reply to a folder the user picks. ask() opens a
 * waiting period that ends with the first take() or with the timeout, whichever comes first; a
 * reply outside it is turned away as NotAsked. The folder chooser is one static shared by all
 * exporters, and while it is empty the normal directory dialog is used.
 */
#include "Views/Global/DeviceLogExport.h"

#include <QFile>
#include "dialog/AppFileDialog.h"
#include <QTimer>

#include "dialog/Toast.h"
#include "model/files/VNPresetFiles.h"
#include "model/preset/PresetLink.h"
#include "provider/AppNavigator.h"
#include "res/VNLocalizations.h"
#include "usb_tools/VNLinkTiming.h"

namespace {

constexpr quint32 kSystemLog = 0x05000010;

DeviceLogExport::FolderChooser& chooser()
{
    static DeviceLogExport::FolderChooser c;
    return c;
}

QString pickFolder()
{
    if (chooser())
        return chooser()();
    return AppFileDialog::getExistingDirectory(AppNavigator::context());
}

// A log with no bytes after its 4 leading ones: an empty file under the free name.
QString saveEmptyLog(const QString& folder)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path =
            VNPresetFiles::getSaveFileWithSavePathWithExtern(folder, QStringLiteral("Syslog"), QStringLiteral("log"));
        QFile f(path);
        // NewOnly fails if the name was taken after it was chosen, so an existing file means
        // trying another name. If no file exists the folder itself can't be written, and retrying
        // would not help.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!f.exists())
            return {};
    }
    return {};
}

}  // namespace

DeviceLogExport::DeviceLogExport(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { drop(); });
}

void DeviceLogExport::setFolderChooser(FolderChooser c) { chooser() = std::move(c); }

bool DeviceLogExport::ask()
{
    if (!PresetLink::request(kSystemLog))
        return false;
    m_pending = true;
    m_timer->start(VNLinkTiming::ms(kTimeoutMs));
    return true;
}

void DeviceLogExport::drop()
{
    m_pending = false;
    m_timer->stop();
}

DeviceLogExport::Outcome DeviceLogExport::take(const QByteArray& reply)
{
    if (!m_pending)
        return Outcome::NotAsked;
    // Waiting ends before the folder dialog opens, so a second reply arriving meanwhile is not
    // exported too.
    drop();
    if (reply.size() < 4) {
        ExToast::showErrorToast(vnTr(QStringLiteral("Export error. ")));
        return Outcome::Failed;
    }
    const QString folder = pickFolder();
    if (folder.isEmpty())
        return Outcome::Cancelled;
    // Exactly 4 bytes means an empty log, fewer were refused above. A failed save leaves the last
    // path empty, a cancelled one keeps the earlier path.
    m_lastPath = reply.size() == 4 ? saveEmptyLog(folder) : VNPresetFiles::exportDeviceLog(folder, reply);
    if (m_lastPath.isEmpty()) {
        ExToast::showErrorToast(vnTr(QStringLiteral("Export error. ")));
        return Outcome::Failed;
    }
    ExToast::showSuccessToast(vnTr(QStringLiteral("Export finished. ")));
    return Outcome::Saved;
}
