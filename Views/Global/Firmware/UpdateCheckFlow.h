#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "Views/AppBar/VersionCheckService.h"
#include "net/DownloadAnswer.h"

class DownloadClient;
class OutlineButton;
class ProgressState;
class QUrl;
class QWidget;
class Route;

// Whether a downloaded editor installer really comes from the maker. Systems
// without a publisher signature check have none, and then the editor's
// installer is never downloaded or opened.
class InstallerVerifier {
public:
    virtual ~InstallerVerifier() = default;
    virtual bool verify(const QString& path) = 0;
};

// "Check Update" for the editor or the firmware: asks the version service,
// raises the update flags from a good answer only, and offers the newer one or
// says that the running one is the latest. A check that fails says so; it is
// never taken for "nothing newer". One flow at a time.
//
// The "Check Update" buttons are bound to the flow (bindButton): they say
// when no update service is set up, and show that a check is running. A
// result goes to the page that asked: when that page is no longer shown, the
// result waits until a page of the same kind is shown again.
class UpdateCheckFlow : public QObject {
    Q_OBJECT
public:
    enum class Kind { Editor, Firmware };
    enum class Outcome { Offer, Latest, CouldNotCheck, NotSetUp };

    static UpdateCheckFlow& instance();

    // What a check's judgement ends in for the kind asked about: the offer only
    // from a good answer naming something newer of that kind; the latest-version
    // tip from a good answer without it or a declined one; otherwise "could not check".
    // A scan stopped by a version text that does not compare offers what it
    // found before, and otherwise could not check.
    static Outcome outcomeFor(Kind kind, const VersionCheckService::Judgement& j)
    {
        if (j.result) {
            if (kind == Kind::Editor ? j.result->softwareUpdateAvailable : j.result->firmwareUpdateAvailable)
                return Outcome::Offer;
            return j.result->incomplete ? Outcome::CouldNotCheck : Outcome::Latest;
        }
        return j.declined ? Outcome::Latest : Outcome::CouldNotCheck;
    }

    // Whether an update service is set (a usable host); without one every check says so.
    static bool isSetUp();

    // What a "Check Update" button of this kind shows now.
    struct ButtonLook {
        QString text;
        bool enabled = true;
    };
    ButtonLook buttonLook(Kind kind) const;
    // Keeps the button's look up to date and makes its page the one a result of
    // this kind is shown on.
    void bindButton(OutlineButton* button, Kind kind);
    // A result that waits for its page.
    bool hasPendingOutcome(Kind kind) const;

    // Starts a check for the connected unit; false (nothing happens) while a
    // check or a download runs. onAccept runs when the user takes the offer.
    bool start(Kind kind, const QString& deviceName, const QString& firmwareVersion,
               std::function<void()> onAccept = {});
    bool isRunning() const;
    // A download started by onAccept marks the flow busy until it ends.
    void setDownloading(bool on) { m_downloading = on; }

    // After the offer's OK: fetches url into fileName of the private download
    // folder behind the progress alert (with Cancel; closing it some other way
    // does not stop the download). onDone gets the committed file's path. A
    // failure closes the alert, says "Download failed" and leaves no file; a
    // cancel only closes it. False (nothing happens) while a check or a
    // download runs, or when the download cannot start (then it says so).
    bool download(Kind kind, const QUrl& url, const QString& fileName, qint64 cap,
                  std::function<void(const QString& path)> onDone);
    void cancelDownload();
    DownloadClient* downloadClient() const { return m_client; }
    ProgressState* downloadProgress() const { return m_progress; }
    Route* progressAlert() const;

    // The editor's offer taken: the installer is downloaded and, without a
    // verifier, only saved and shown; it is opened only after it verifies.
    static constexpr qint64 kMaxInstallerBytes = 512LL * 1024 * 1024;
    static QString installerFileName();
    static QUrl installerUrl();
    void acceptEditorOffer();
    // What opening a verified installer does (open it, end the editor); tests replace it.
    static void setInstallerLauncher(std::function<void(const QString& path)> launch);

    void setTimeoutMs(int ms);

    // The installer check of this system; none here (see InstallerVerifier).
    static void setInstallerVerifier(std::shared_ptr<InstallerVerifier> v);
    static std::shared_ptr<InstallerVerifier> installerVerifier();

    static QString titleFor(Kind kind);
    static QString offerText(Kind kind);
    static QString latestText(Kind kind, const QString& firmwareVersion);
    static QString couldNotCheckText();
    // A check that failed on the server's certificate says so, not the network.
    static QString certificateRefusedText();
    // The tip that the last check of this kind ends in with this outcome (the
    // offer is no tip: empty).
    QString tipText(Kind kind, Outcome o) const;
    static QString downloadingText(Kind kind);
    static QString downloadFailedText();
    // What a failed download says: the real reason, with the folder or file
    // for a storage failure.
    static QString downloadFailedText(DownloadAnswer::Failure why, const QString& where);
    static QString notSetUpText();
    static QString checkingText();
    static QString installerSavedText();

Q_SIGNALS:
    // After the dialog for this outcome is open.
    void outcome(UpdateCheckFlow::Outcome outcome);
    // A download ended: ok with the committed file, or not (failed or cancelled).
    void downloadEnded(bool ok, const QString& path);
    // A check or a download started or ended.
    void busyChanged();

private:
    UpdateCheckFlow();
    void conclude(Outcome o);
    void show(Kind kind, Outcome o);
    void pageShown(Kind kind);

    VersionCheckService* m_check;
    Kind m_kind = Kind::Firmware;
    QString m_firmware;
    bool m_certificateRefused = false;  // the running check's server certificate was not accepted
    std::function<void()> m_onAccept;
    bool m_downloading = false;
    DownloadClient* m_client;
    ProgressState* m_progress;
    QPointer<QWidget> m_progressAlert;
    struct Page {
        QPointer<QWidget> button;
        bool fromPage = false;  // the running check was asked for while its page existed
        std::optional<Outcome> pending;
        QString firmware;
        bool certificate = false;  // the check failed on the server's certificate
    };
    Page m_pages[2];
    Page& page(Kind kind) { return m_pages[kind == Kind::Editor ? 0 : 1]; }
    const Page& page(Kind kind) const { return m_pages[kind == Kind::Editor ? 0 : 1]; }
};
