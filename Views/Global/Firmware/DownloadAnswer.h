#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

// The rules a download's answer must meet, fed event by event and kept apart
// from the network so that they can be driven (and fuzzed) without a server.
// A download is complete only when the request ended without a transport
// error, with status 200 after allowed redirects, with a non-empty body no
// larger than the cap, and with exactly the announced length when a length was
// announced. Once failed it stays failed.
//
// Redirects are followed by the client itself, one hop at a time, under
// redirectAllowed(): at most kMaxRedirects hops, each to an address a download
// could start from, and this machine (loopback, the any-address, "localhost")
// or plain http reachable only from a chain that started on plain http to the
// loopback address. The body must come as sent (no content coding), with at
// most one announced length.
class DownloadAnswer {
public:
    enum class State { Waiting, Receiving, Complete, Failed };
    enum class Failure {
        None, Redirect, Status, TooLarge, Overrun, Truncated, Empty, Transport, Stalled, Cancelled, Storage,
        Encoding,  // a compressed body (identity was asked for)
        Length,    // announced lengths that disagree or cannot be read
        Address,   // no address to fetch from (none set, or not an allowed one)
    };

    static constexpr int kMaxRedirects = 5;

    // origin: the address the chain starts from (the redirect rule depends on it).
    explicit DownloadAnswer(qint64 cap, const QUrl& origin = QUrl()) : m_cap(cap), m_origin(origin) {}

    // Where a download may be sent at all: https, or plain http on the
    // loopback address (local test servers).
    static bool addressAllowed(const QUrl& url);
    // Whether a chain that started at origin may be sent on to `to`.
    static bool redirectAllowed(const QUrl& origin, const QUrl& to);
    // The address names this machine: a loopback or any-address literal, or a localhost name.
    static bool namesThisHost(const QUrl& url);
    // Whether a status is a redirect the client follows (301, 302, 303, 307, 308).
    static bool isRedirectStatus(int status);
    // Reads a Content-Length field as the server sent it (repeated fields
    // joined by ","): -1 when empty, -2 when the values disagree or one is
    // not a plain decimal number.
    static qint64 announcedLength(const QByteArray& field);

    // A redirect to `to`; false (and failed) past kMaxRedirects or when it is not allowed.
    bool redirect(const QUrl& to);
    // The final answer's status and announced length (-1: none announced).
    bool headers(int status, qint64 contentLength);
    // The same from the raw fields: Content-Length (see announcedLength) and
    // Content-Encoding (anything but none or "identity" fails).
    bool headers(int status, const QByteArray& contentLength, const QByteArray& contentEncoding);
    // n more body bytes arrived; false (and failed) past the cap or the announced length.
    bool data(qint64 n);
    // The request ended; transportError when it did not end cleanly.
    State finished(bool transportError);
    void fail(Failure why);

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    bool headersSeen() const { return m_status >= 0; }
    int status() const { return m_status; }
    qint64 received() const { return m_received; }
    // The announced length, or -1 when the server announced none.
    qint64 total() const { return m_total; }
    // 0 to 100, or -1 while the total is unknown (the progress is then indeterminate).
    double percent() const;

    static QString describe(Failure why);

private:
    qint64 m_cap;
    QUrl m_origin;
    State m_state = State::Waiting;
    Failure m_failure = Failure::None;
    int m_status = -1;
    qint64 m_total = -1;
    qint64 m_received = 0;
    int m_redirects = 0;
};
