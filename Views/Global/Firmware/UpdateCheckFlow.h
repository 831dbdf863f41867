#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class VersionCheckService;
struct VersionCheckResult;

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
class UpdateCheckFlow : public QObject {
    Q_OBJECT
public:
    enum class Kind { Editor, Firmware };
    enum class Outcome { Offer, Latest, CouldNotCheck };

    static UpdateCheckFlow& instance();

    // Starts a check for the connected unit; false (nothing happens) while a
    // check or a download runs. onAccept runs when the user takes the offer.
    bool start(Kind kind, const QString& deviceName, const QString& firmwareVersion,
               std::function<void()> onAccept = {});
    bool isRunning() const;
    // A download started by onAccept marks the flow busy until it ends.
    void setDownloading(bool on) { m_downloading = on; }

    void setTimeoutMs(int ms);

    // The installer check of this system; none here (see InstallerVerifier).
    static void setInstallerVerifier(std::shared_ptr<InstallerVerifier> v);
    static std::shared_ptr<InstallerVerifier> installerVerifier();

    static QString titleFor(Kind kind);
    static QString offerText(Kind kind);
    static QString latestText(Kind kind, const QString& firmwareVersion);
    static QString couldNotCheckText();

Q_SIGNALS:
    // After the dialog for this outcome is open.
    void outcome(UpdateCheckFlow::Outcome outcome);

private:
    UpdateCheckFlow();
    void conclude(Outcome o);

    VersionCheckService* m_check;
    Kind m_kind = Kind::Firmware;
    QString m_firmware;
    std::function<void()> m_onAccept;
    bool m_downloading = false;
};
