/*
 * Runs one update check or download at a time and turns its end into a dialog. start() records who
 * asked and starts the version service; its answer passes through outcomeFor() to conclude(),
 * which either calls show() or parks the outcome in the Page of that kind until the bound button
 * is visible again. An accepted offer runs the caller's callback, which can call download() with
 * the shared client and progress state. busyChanged drives the looks of the bound buttons, so it
 * has to follow each change of isRunning().
 */
#include "Views/Global/Firmware/UpdateCheckFlow.h"

#include <QCoreApplication>
#include "vn_components_package/UiLog.h"
#include <QDebug>
#include <QDesktopServices>
#include <QLocale>
#include <QEvent>
#include <QTimer>
#include <QUrl>

#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/FirmwareUpWidgetState.h"
#include "Views/Global/GlobalWidgets.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "dialog/DialogHelper.h"
#include "dialog/VNAlertWidget.h"
#include "model/global/GlobalDataStruct.h"
#include "net/DownloadClient.h"
#include "provider/AppNavigator.h"
#include "res/VNLocalizations.h"
#include "res/vn_functions.h"
#include "vn_components_package/RouteHost.h"

namespace {
// Empty until setInstallerVerifier() fills it. acceptEditorOffer() takes an empty slot to mean
// that the installer may be saved but not opened.
std::shared_ptr<InstallerVerifier>& verifierSlot()
{
    static std::shared_ptr<InstallerVerifier> v;
    return v;
}

std::function<void(const QString&)>& launcherSlot()
{
    static std::function<void(const QString&)> f;
    return f;
}

// A notice of the flow: the dialog factory's tip alert with "OK" only.
void tipAlert(const QString& text, const QString& title)
{
    VNAlertWidget::getInstance().getTipAlert(nullptr, title, text, {}, false);
}

// Tells the flow when a bound button's page is shown (again).
class ShowWatch : public QObject {
public:
    // The watched widget is also the parent, so the filter is deleted together with the button and
    // needs no owner of its own.
    ShowWatch(QWidget* watched, std::function<void()> onShow) : QObject(watched), m_onShow(std::move(onShow))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Qt sends a show event to the child widgets too when their page is shown, so watching the
        // button is enough to notice the page. Returning false lets the button handle the event as
        // usual.
        if (e->type() == QEvent::Show)
            m_onShow();
        return false;
    }

private:
    std::function<void()> m_onShow;
};
}  // namespace

UpdateCheckFlow& UpdateCheckFlow::instance()
{
    // Made on first use as a child of the application object, so that object has to exist by then
    // and the flow is not to be used after it is gone.
    static UpdateCheckFlow* flow = new UpdateCheckFlow;
    return *flow;
}

UpdateCheckFlow::UpdateCheckFlow()
    : QObject(QCoreApplication::instance())
    , m_check(new VersionCheckService(this))
    , m_client(new DownloadClient(this))
    , m_progress(new ProgressState(this))
{
    connect(m_client, &DownloadClient::progress, this, [this](qint64 received, qint64 total) {
        if (total > 0) {
            // With 300 of 1200 bytes this gives 25.0. qMin keeps the share at 100 should more
            // arrive than was announced.
            m_progress->setProgress(double(qMin(received, total)) * 100.0 / double(total));
        } else {
            // No total announced: say how much came, never a made-up share.
            m_progress->setText(QLocale::system().formattedDataSize(received));
            // A negative value stands for an unknown share; the text set above carries the
            // information instead.
            m_progress->setProgress(-1.0);
        }
    });
    connect(m_check, &VersionCheckService::finished, this, [this](const VersionCheckResult& r) {
        // Flags only ever rise, and only from a good answer.
        auto& g = GlobalDataStruct::sharedInstance();
        // Both flags are raised whichever kind was asked about, so a check for the editor can also
        // mark newer firmware. A later answer without news does not clear them.
        g.softwareUpdateAvailable = g.softwareUpdateAvailable || r.softwareUpdateAvailable;
        g.firmwareUpdateAvailable = g.firmwareUpdateAvailable || r.firmwareUpdateAvailable;
        VersionCheckService::Judgement j;
        j.result = r;
        j.error = r.incomplete ? QStringLiteral("the answer's versions could not all be compared") : QString();
        conclude(outcomeFor(m_kind, j));
    });
    connect(m_check, &VersionCheckService::failed, this, [this](const QString& error) {
        VersionCheckService::Judgement j;
        // j.result stays unset, which sends outcomeFor() to its last line: a declined request ends
        // as Latest, any other failure as CouldNotCheck.
        j.declined = m_check->lastAnswerDeclined();
        j.error = error;
        // Has to be set before conclude(), which copies it into the page; tipText() then picks the
        // certificate text instead of the network one.
        m_certificateRefused = m_check->lastCertificateRefused();
        conclude(outcomeFor(m_kind, j));
    });
}

// m_downloading is set from outside through setDownloading() for downloads that do not use this
// client, so all three have to be idle before a new flow may start.
bool UpdateCheckFlow::isRunning() const { return m_check->isRunning() || m_downloading || m_client->isRunning(); }

// The guarded pointer turns null when the alert is deleted, so this gives null both before a
// download and after the alert was destroyed in some other way.
Route* UpdateCheckFlow::progressAlert() const { return qobject_cast<Route*>(m_progressAlert.data()); }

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
    // The version is placed between two separately translated parts, so a version of 1.2 reads
    // "The firmware you are currently using 1.2 is the latest version."
    return vnTr(QStringLiteral("The firmware you are currently using")) + QLatin1Char(' ') + firmwareVersion +
           QLatin1Char(' ') + vnTr(QStringLiteral("is the latest version."));
}

QString UpdateCheckFlow::couldNotCheckText()
{
    return vnTr(QStringLiteral("Could not check for updates. Please check your network connection and try again."));
}

QString UpdateCheckFlow::certificateRefusedText()
{
    return vnTr(QStringLiteral("Could not check for updates: the server's certificate was not accepted."));
}

QString UpdateCheckFlow::downloadingText(Kind kind)
{
    return vnTr(kind == Kind::Editor ? QStringLiteral("Downloading the latest software.")
                                     : QStringLiteral("Downloading the latest firmware."));
}

QString UpdateCheckFlow::downloadFailedText()
{
    return vnTr(QStringLiteral("Download failed. Please check your network connection and try again."));
}

QString UpdateCheckFlow::downloadFailedText(DownloadAnswer::Failure why, const QString& where)
{
    using F = DownloadAnswer::Failure;
    // Reasons the user can act on, or that the network is not to blame for, get their own text.
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added reason.
    switch (why) {
    case F::Storage:
        return vnTr(QStringLiteral("The download folder cannot be used. Please check this folder and try again:")) +
               QLatin1Char('\n') + where;
    case F::NoSpace:
        return vnTr(QStringLiteral("There is no space left on the disk for the download. Please free some space "
                                   "and try again:")) +
               QLatin1Char('\n') + where;
    case F::TooLarge:
        return vnTr(QStringLiteral("The file on the server is larger than allowed, so it was not saved."));
    case F::Address:
        return vnTr(QStringLiteral("No download address is set up in this editor."));
    case F::NearAddress:
        return vnTr(QStringLiteral("The download server's address is a link-local address or one of this computer's "
                                   "own, which the editor does not download from."));
    case F::Certificate:
        return vnTr(QStringLiteral("Download failed: the server's certificate was not accepted."));
    case F::Unframed:
        return vnTr(QStringLiteral("The server did not tell the size of the file, so a download cut short could not be "
                                   "told from a whole one. Nothing was saved. Please try again later."));
    case F::Malformed:
    case F::Status:
    case F::Redirect:
    case F::Overrun:
    case F::Empty:
    case F::Encoding:
    case F::Length:
        return vnTr(QStringLiteral("The server's answer could not be used. Please try again later."));
    // These share the general network text. download() filters out Cancelled beforehand, so a
    // cancel does not bring up this message.
    case F::None:
    case F::Cancelled:
    case F::Transport:
    case F::Stalled:
    case F::Truncated:
        break;
    }
    return downloadFailedText();
}

QString UpdateCheckFlow::notSetUpText()
{
    return vnTr(QStringLiteral("Checking for updates is not set up in this editor."));
}

QString UpdateCheckFlow::checkingText() { return vnTr(QStringLiteral("Checking...")); }

// Asks for the address of one known unit, so an empty answer means that no service is set. start()
// looks up the connected unit separately and reports an unknown one as a failed check instead.
bool UpdateCheckFlow::isSetUp() { return !VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).isEmpty(); }

UpdateCheckFlow::ButtonLook UpdateCheckFlow::buttonLook(Kind kind) const
{
    if (!isSetUp())
        return {vnTr(QStringLiteral("Update check not set up")), false};
    // Only the button of the kind being checked says "Checking...". During a firmware check the
    // editor's button keeps its usual text but is disabled, and during a download both do.
    if (m_check->isRunning() && m_kind == kind)
        return {checkingText(), false};
    return {vnTr(QStringLiteral("Check Update")), !isRunning()};
}

void UpdateCheckFlow::bindButton(OutlineButton* button, Kind kind)
{
    Page& pg = page(kind);
    // Binding again replaces the button whose visibility decides where results of this kind
    // appear.
    pg.button = button;
    auto apply = [this, button, kind] {
        const ButtonLook look = buttonLook(kind);
        button->setText(look.text);
        button->setEnabledLook(look.enabled);
    };
    apply();
    // The button is the context object, so the connection ends with it and apply cannot run on a
    // deleted button.
    connect(this, &UpdateCheckFlow::busyChanged, button, apply);
    new ShowWatch(button, [this, kind] { pageShown(kind); });
}

bool UpdateCheckFlow::hasPendingOutcome(Kind kind) const { return page(kind).pending.has_value(); }

void UpdateCheckFlow::pageShown(Kind kind)
{
    if (!page(kind).pending)
        return;
    // After the page has finished showing, so that the dialog comes over it.
    QTimer::singleShot(0, this, [this, kind] {
        Page& pg = page(kind);
        // Checked again because the timer fires later: by then a new start() may have cleared the
        // result, or the page may be hidden or gone. In the latter case the result keeps waiting.
        if (!pg.pending || !pg.button || !pg.button->isVisible())
            return;
        // Copied and cleared before the dialog opens, so that another show event cannot bring up
        // the same result twice.
        const Outcome o = *pg.pending;
        pg.pending.reset();
        show(kind, o);
    });
}

QString UpdateCheckFlow::installerSavedText()
{
    return vnTr(QStringLiteral(
        "The installer was saved but not opened: its publisher signature cannot be verified on this system."));
}

bool UpdateCheckFlow::download(Kind kind, const QUrl& url, const QString& fileName, qint64 cap,
                               std::function<void(const QString&)> onDone)
{
    if (isRunning())
        return false;
    // On a refused start no alert is open and nothing has become busy, so the reason is told and
    // no busyChanged is needed.
    if (!m_client->start(url, fileName, cap)) {
        tipAlert(downloadFailedText(m_client->startFailure(), m_client->failureWhere()), titleFor(kind));
        return false;
    }
    // Clears what the previous download left in the shared progress state before the new alert
    // displays it.
    m_progress->setText(QString());
    m_progress->setProgress(0.0);
    m_progressAlert = GlobalWidgets::getInstance().getDownloadAlert(titleFor(kind), downloadingText(kind), m_progress,
                                                                    [this] { cancelDownload(); });
    // The handler has to disconnect itself, but its connection is known only once connect() has
    // returned. The shared holder is filled then and read when the handler runs.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(m_client, &DownloadClient::finished, this,
                    [this, kind, onDone, conn](bool ok, const QString& path, DownloadAnswer::Failure why) {
                        // Makes the handler run once; otherwise the next download would also call
                        // this one's onDone.
                        disconnect(*conn);
                        // The user may have closed the alert while the download went on, so it can
                        // be gone here.
                        if (Route* alert = progressAlert())
                            if (RouteHost* host = AppNavigator::host())
                                host->remove(alert);
                        m_progressAlert = nullptr;
                        if (!ok && why != DownloadAnswer::Failure::Cancelled)
                            tipAlert(downloadFailedText(why, m_client->failureWhere()), titleFor(kind));
                        Q_EMIT busyChanged();
                        Q_EMIT downloadEnded(ok, path);
                        // Comes last, after the alert is removed and the signals are sent, so
                        // onDone may open dialogs of its own.
                        if (ok && onDone)
                            onDone(path);
                    });
    Q_EMIT busyChanged();
    return true;
}

// Only asks the client to stop. The alert is closed by the finished handler in download(), which
// stays silent for Cancelled.
void UpdateCheckFlow::cancelDownload() { m_client->cancel(); }

QString UpdateCheckFlow::installerFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Corvane II Editor.exe");
#else
    return QStringLiteral("Corvane II Editor.pkg");
#endif
}

// Gives an empty address when the storage host is unusable. The name on the server differs from
// installerFileName(), which names the local copy.
QUrl UpdateCheckFlow::installerUrl()
{
#ifdef Q_OS_WIN
    return FirmwareUpWidgetState::fileStorageUrl(QStringLiteral("/prod/kx-264/Corvane%20II%20Stage.exe"));
#else
    return FirmwareUpWidgetState::fileStorageUrl(QStringLiteral("/prod/kx-264/Corvane%20II%20Stage.pkg"));
#endif
}

void UpdateCheckFlow::setInstallerLauncher(std::function<void(const QString&)> launch)
{
    // An empty function brings back the default, since acceptEditorOffer() tests the slot before
    // calling it.
    launcherSlot() = std::move(launch);
}

void UpdateCheckFlow::acceptEditorOffer()
{
    download(Kind::Editor, installerUrl(), installerFileName(), kMaxInstallerBytes, [](const QString& path) {
        // Fetched when the download ends and held by the callbacks below, so replacing the
        // verifier meanwhile neither changes nor destroys the one in use.
        const std::shared_ptr<InstallerVerifier> verifier = installerVerifier();
        if (!verifier) {
            // Downloaded code is never run unchecked: without a publisher check
            // the installer is only saved, and the user is told where.
            tipAlert(installerSavedText() + QStringLiteral("\n") + path, vnTr(QStringLiteral("Download complete.")));
            return;
        }
        // The flow is the timer's context, so the question is dropped if the flow is destroyed
        // within that second.
        QTimer::singleShot(1000, &UpdateCheckFlow::instance(), [path, verifier] {
            VNAlertWidget::getInstance().getTipAlert(
                nullptr, vnTr(QStringLiteral("Start Setup")),
                vnTr(QStringLiteral("Installing the latest application will exit the currently running application. "
                                    "Are you sure to continue?")),
                [path, verifier](bool) {
                    // Run just before opening and not right after the download, so the answer is
                    // about the file as it is then.
                    if (!verifier->verify(path)) {
                        tipAlert(vnTr(QStringLiteral("The installer's publisher signature did not verify. It was not "
                                                     "opened.")),
                                 vnTr(QStringLiteral("Start Setup")));
                        return;
                    }
                    // A launcher replaces both steps below, the opening and the exit, so the
                    // editor keeps running unless the launcher ends it.
                    if (const auto launch = launcherSlot()) {
                        launch(path);
                        return;
                    }
                    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
                    QCoreApplication::exit(0);
                });
        });
    });
}

bool UpdateCheckFlow::start(Kind kind, const QString& deviceName, const QString& firmwareVersion,
                            std::function<void()> onAccept)
{
    // The only way to get false. A check that cannot begin still returns true, because its outcome
    // is concluded like any other.
    if (isRunning())
        return false;
    // Set before any conclude() below, which reads the kind, the version and the certificate flag
    // from these members.
    m_kind = kind;
    m_firmware = firmwareVersion;
    m_onAccept = std::move(onAccept);
    m_certificateRefused = false;
    // A new check replaces a result of the same kind that still waits for its page; one of the
    // other kind is kept.
    page(kind).pending.reset();
    // Without a bound button there is no page to wait for, and conclude() shows the result at
    // once.
    page(kind).fromPage = !page(kind).button.isNull();
    if (!isSetUp()) {
        // Nothing to ask: the editor has no update service, the network is not to blame.
        conclude(Outcome::NotSetUp);
        return true;
    }
    // The conditions below are tested in order, so the service is started only after the address
    // and the version have passed. A firmware version of blanks counts as missing, while an editor
    // check does without one.
    const QUrl url = VersionCheckService::checkUrlFor(deviceName);
    // For an unknown unit or without the unit's version there is nothing to
    // compare: that is a failed check, not "the latest".
    if (url.isEmpty() || (kind == Kind::Firmware && firmwareVersion.trimmed().isEmpty()) ||
        !m_check->start(url, firmwareVersion)) {
        qCDebug(lcUi) << "update check could not start" << "错误";
        conclude(Outcome::CouldNotCheck);
        return true;
    }
    Q_EMIT busyChanged();
    return true;
}

void UpdateCheckFlow::conclude(Outcome o)
{
    Page& pg = page(m_kind);
    // Sent before any dialog opens, so the buttons leave their "Checking..." look even when the
    // result has to wait.
    Q_EMIT busyChanged();
    // The result belongs to the page that asked; while it is not shown, it waits for it.
    if (pg.fromPage && !(pg.button && pg.button->isVisible())) {
        pg.pending = o;
        // Kept per page because m_firmware and m_certificateRefused are overwritten by the next
        // check, possibly one of the other kind, before this result is shown.
        pg.firmware = m_firmware;
        pg.certificate = m_certificateRefused;
        return;
    }
    // tipText() reads these from the page, so they have to be in place before show().
    pg.firmware = m_firmware;
    pg.certificate = m_certificateRefused;
    show(m_kind, o);
}

QString UpdateCheckFlow::tipText(Kind kind, Outcome o) const
{
    switch (o) {
    case Outcome::Offer: break;
    case Outcome::Latest: return latestText(kind, page(kind).firmware);
    case Outcome::CouldNotCheck: return page(kind).certificate ? certificateRefusedText() : couldNotCheckText();
    case Outcome::NotSetUp: return notSetUpText();
    }
    return {};
}

void UpdateCheckFlow::show(Kind kind, Outcome o)
{
    switch (o) {
    case Outcome::Offer: {
        // Copied into the dialog's callback, so a later start() that replaces m_onAccept does not
        // change what this offer does.
        auto accept = m_onAccept;
        if (!AppNavigator::host())
            break;  // no window to show it in
        GlobalWidgets::getInstance().getUpdateAlert(nullptr, titleFor(kind), offerText(kind), true, true, false,
                                                    nullptr, [accept](bool ok) {
                                                        // Declining does nothing, and an offer started
                                                        // without a callback just closes.
                                                        if (ok && accept)
                                                            accept();
                                                    });
        break;
    }
    case Outcome::Latest:
    case Outcome::CouldNotCheck:
    case Outcome::NotSetUp:
        tipAlert(tipText(kind, o), titleFor(kind));
        break;
    }
    // Reached on every path, also when an offer found no window to appear in. The dialog may still
    // be open, so this tells what was decided and not how the user answered.
    Q_EMIT outcome(o);
}
