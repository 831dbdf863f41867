#include "Views/Global/Firmware/UpdateCheckFlow.h"

#include <QCoreApplication>
#include <QDebug>

#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/GlobalWidgets.h"
#include "dialog/DialogHelper.h"
#include "provider/AppNavigator.h"
#include "model/global/GlobalDataStruct.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"

namespace {
std::shared_ptr<InstallerVerifier>& verifierSlot()
{
    static std::shared_ptr<InstallerVerifier> v;
    return v;
}
}  // namespace

UpdateCheckFlow& UpdateCheckFlow::instance()
{
    static UpdateCheckFlow* flow = new UpdateCheckFlow;
    return *flow;
}

UpdateCheckFlow::UpdateCheckFlow() : QObject(QCoreApplication::instance()), m_check(new VersionCheckService(this))
{
    connect(m_check, &VersionCheckService::finished, this, [this](const VersionCheckResult& r) {
        // Flags only ever rise, and only from a good answer.
        auto& g = GlobalDataStruct::sharedInstance();
        g.softwareUpdateAvailable = g.softwareUpdateAvailable || r.softwareUpdateAvailable;
        g.firmwareUpdateAvailable = g.firmwareUpdateAvailable || r.firmwareUpdateAvailable;
        const bool newer = m_kind == Kind::Editor ? r.softwareUpdateAvailable : r.firmwareUpdateAvailable;
        conclude(newer ? Outcome::Offer : Outcome::Latest);
    });
    connect(m_check, &VersionCheckService::failed, this, [this](const QString&) {
        conclude(m_check->lastAnswerDeclined() ? Outcome::Latest : Outcome::CouldNotCheck);
    });
}

bool UpdateCheckFlow::isRunning() const { return m_check->isRunning() || m_downloading; }

void UpdateCheckFlow::setTimeoutMs(int ms) { m_check->setTimeoutMs(ms); }

void UpdateCheckFlow::setInstallerVerifier(std::shared_ptr<InstallerVerifier> v) { verifierSlot() = std::move(v); }
std::shared_ptr<InstallerVerifier> UpdateCheckFlow::installerVerifier() { return verifierSlot(); }

QString UpdateCheckFlow::titleFor(Kind kind)
{
    return vnTr(kind == Kind::Editor ? QStringLiteral("Software Update") : QStringLiteral("Firmware Update"));
}

QString UpdateCheckFlow::offerText(Kind kind)
{
    return vnTr(kind == Kind::Editor
                    ? QStringLiteral("The current software version has been updated, do you want to download it now?")
                    : QStringLiteral("There current firmware version has been updated. Do you want to download it now?"));
}

QString UpdateCheckFlow::latestText(Kind kind, const QString& firmwareVersion)
{
    if (kind == Kind::Editor)
        return vnTr(QStringLiteral("The Corvane II Editor you are currently using is the latest version."));
    return vnTr(QStringLiteral("The firmware you are currently using")) + QLatin1Char(' ') + firmwareVersion +
           QLatin1Char(' ') + vnTr(QStringLiteral("is the latest version."));
}

QString UpdateCheckFlow::couldNotCheckText()
{
    return vnTr(QStringLiteral("Could not check for updates. Please check your network connection and try again."));
}

bool UpdateCheckFlow::start(Kind kind, const QString& deviceName, const QString& firmwareVersion,
                            std::function<void()> onAccept)
{
    if (isRunning())
        return false;
    m_kind = kind;
    m_firmware = firmwareVersion;
    m_onAccept = std::move(onAccept);
    const QUrl url = VersionCheckService::checkUrlFor(deviceName);
    // Without a host, for an unknown unit or without the unit's version there is
    // nothing to compare: that is a failed check, not "the latest".
    if (url.isEmpty() || (kind == Kind::Firmware && firmwareVersion.trimmed().isEmpty()) ||
        !m_check->start(url, firmwareVersion)) {
        qDebug() << "update check could not start" << "错误";
        conclude(Outcome::CouldNotCheck);
    }
    return true;
}

void UpdateCheckFlow::conclude(Outcome o)
{
    DialogHelper::PromptOptions tip;
    tip.barrierDismissible = false;
    tip.ifCancelBtn = false;
    switch (o) {
    case Outcome::Offer: {
        auto accept = m_onAccept;
        if (!AppNavigator::host())
            break;  // no window to show it in
        GlobalWidgets::getInstance().getUpdateAlert(nullptr, titleFor(m_kind), offerText(m_kind), true, true, false,
                                                    nullptr, [accept](bool ok) {
                                                        if (ok && accept)
                                                            accept();
                                                    });
        break;
    }
    case Outcome::Latest:
        DialogHelper::textPromptDialog([] {}, latestText(m_kind, m_firmware), titleFor(m_kind), tip);
        break;
    case Outcome::CouldNotCheck:
        DialogHelper::textPromptDialog([] {}, couldNotCheckText(), titleFor(m_kind), tip);
        break;
    }
    Q_EMIT outcome(o);
}
