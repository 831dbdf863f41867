#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include "net/DownloadAnswer.h"
#include "res/ProjectVersion.h"

class HttpFetch;
class QTimer;

// The answer of the version service, as far as the editor uses it.
struct VersionCheckResult {
    bool softwareUpdateAvailable = false;
    bool firmwareUpdateAvailable = false;
    // The scan stopped at a version text that is not decimal numbers separated
    // by "."; the flags hold what was found before it.
    bool incomplete = false;
};

// Asks the version service whether a newer editor or firmware exists. One check at a
// time; a failed check (transport error, time-out, oversized or malformed answer)
// reports failure and never "nothing newer". The answer is fetched as downloads
// are (HttpFetch: the editor's own connection and bounded reader), and kept in
// memory up to kMaxAnswerBytes; a longer one is refused as it arrives.
Q_DECLARE_METATYPE(VersionCheckResult)

class VersionCheckService : public QObject {
    Q_OBJECT
public:
    static inline const char* const kEditorVersion = vn::projectVersion();
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;
    static constexpr int kDefaultTimeoutMs = 10000;

    explicit VersionCheckService(QObject* parent = nullptr);

    // The check address for a variant with the configured host; empty without a host.
    // Plain http is accepted only for the loopback address (local test servers).
    static QUrl checkUrlFor(const QString& deviceName);

    // The version order: 1 when a is newer, -1 when b is, 0 when equal. A
    // leading "V" or "B" is dropped; the parts between "." are compared as
    // decimal numbers of any length; when the common parts are equal, the
    // longer one's extra parts count only if one is above 0. Nothing when a
    // part is not a plain decimal number (digits only).
    static std::optional<int> compareVersions(const QString& a, const QString& b);

    // Parses an answer body. Nothing when the answer is not a well-formed
    // success. The editor's entries are scanned first, then the firmware's; a
    // version text that does not compare stops the scan there (the result is
    // then incomplete, with the reason in *error).
    static std::optional<VersionCheckResult> parseAnswer(const QByteArray& body, const QString& firmwareVersion,
                                                         QString* error = nullptr);

    // Everything the check learnt of one request, and what it makes of it.
    struct Reply {
        bool timedOut = false;
        bool tooLarge = false;
        bool transportError = false;
        QString transport;  // the transport's error text
        int status = 0;     // 0: no HTTP status
        QByteArray body;
    };
    struct Judgement {
        std::optional<VersionCheckResult> result;  // only from a good answer
        // The service answered well-formed JSON whose "code" was not 200: nothing newer offered.
        bool declined = false;
        QString error;  // why there is no result
    };
    static Judgement judge(const Reply& reply, const QString& firmwareVersion);

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    bool isRunning() const;
    // After failed(): the service answered well-formed JSON whose "code" was not
    // 200, which is its way of saying that nothing newer is offered.
    bool lastAnswerDeclined() const { return m_declined; }
    // After failed(): the server's certificate was not accepted.
    bool lastCertificateRefused() const { return m_certificateRefused; }

    // Starts a check; false (and nothing happens) while one runs or without an
    // address a download could start from (https, or plain http on loopback).
    // Redirects are followed hop by hop under the download client's rule
    // (RedirectChain), at most DownloadAnswer::kMaxRedirects; each hop's name is
    // resolved and its addresses judged before anything is sent to them.
    bool start(const QUrl& url, const QString& firmwareVersion);

Q_SIGNALS:
    void finished(const VersionCheckResult& result);
    void failed(const QString& error);

private:
    void fetched(DownloadAnswer::Failure failure);
    void fail(const QString& why);

    HttpFetch* m_fetch;
    QTimer* m_timer;
    QByteArray m_body;
    QString m_firmware;
    bool m_declined = false;
    bool m_certificateRefused = false;
    int m_timeoutMs = kDefaultTimeoutMs;
};
