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
class DownloadAnswer {
public:
    enum class State { Waiting, Receiving, Complete, Failed };
    enum class Failure { None, Redirect, Status, TooLarge, Overrun, Truncated, Empty, Transport, Stalled, Cancelled, Storage };

    static constexpr int kMaxRedirects = 5;

    explicit DownloadAnswer(qint64 cap) : m_cap(cap) {}

    // Where a download may be sent at all, and followed to: https, or plain
    // http on the loopback address (local test servers).
    static bool addressAllowed(const QUrl& url);

    // A redirect to `to`; false (and failed) when it is not allowed.
    bool redirect(const QUrl& to);
    // The final answer's status and announced length (-1: none announced).
    bool headers(int status, qint64 contentLength);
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
    State m_state = State::Waiting;
    Failure m_failure = Failure::None;
    int m_status = -1;
    qint64 m_total = -1;
    qint64 m_received = 0;
    int m_redirects = 0;
};
