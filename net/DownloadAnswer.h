#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// The hops of one download or check, judged one after the other. Each hop is
// judged by its name and scheme against the hop before it (once on https,
// never plain http again), and then by the addresses its name resolves to,
// which are the addresses the connection uses: this machine (loopback, the
// any-address) and the link-local range are refused unless the chain started
// on this machine, judged by the addresses of its first hop.
class RedirectChain {
public:
    explicit RedirectChain(const QUrl& origin = QUrl());

    // The next hop; false past DownloadAnswer::kMaxRedirects or when not allowed.
    bool redirect(const QUrl& to);
    // The addresses the name of the hop about to be fetched resolved to (none:
    // it did not resolve); false when the connection may not use them.
    bool resolved(const QList<QHostAddress>& addresses);

    QUrl current() const { return m_current; }
    int hops() const { return m_hops; }
    // The chain started on this machine (by the first hop's addresses once known, by its name before).
    bool local() const { return m_local; }

private:
    QUrl m_current;
    int m_hops = 0;
    bool m_local = false;
    bool m_originResolved = false;
};

// The rules a download's answer must meet, fed event by event and kept apart
// from the network so that they can be driven (and fuzzed) without a server.
// A download is complete only when the request ended without a transport
// error, with status 200 after allowed redirects, with a non-empty body no
// larger than the cap, and with exactly the announced length when a length was
// announced. Once failed it stays failed.
//
// The body's end must be told by its framing, never by the connection's end:
// an answer with neither Content-Length nor chunked framing is refused at its
// head (Unframed), since a connection cut halfway ends it just as the server's
// close would. headers(status, -1) stands for a chunked body, whose reader
// tells its end.
//
// Redirects are followed by the client itself, one hop at a time, under
// RedirectChain: at most kMaxRedirects hops, each to an address a download
// could start from; this machine (loopback, the any-address, "localhost", by
// name and by the address the name resolves to) and link-local addresses
// reachable only from a chain that started on this machine; plain http only
// on the loopback address, in a chain that started there and never after a
// hop on https. Host names are compared without case and without a trailing
// dot. The body must come as sent (no content coding), with at most one
// announced length.
class DownloadAnswer {
public:
    enum class State { Waiting, Receiving, Complete, Failed };
    enum class Failure {
        None, Redirect, Status, TooLarge, Overrun, Truncated, Empty, Transport, Stalled, Cancelled, Storage,
        Encoding,  // a compressed body (identity was asked for)
        Length,    // announced lengths that disagree or cannot be read
        Address,   // no address to fetch from (none set, or not an allowed one)
        NoSpace,   // the disk holding the download folder is full
        Malformed,     // an answer that breaks HTTP's rules (a head or a chunk line that does not end, two Locations)
        NearAddress,   // the server's name leads to a link-local address or, from elsewhere, to this machine
        Certificate,   // the server's certificate was not accepted (not trusted, or not naming the host)
        Unframed,      // neither Content-Length nor chunked framing: the body's end could not be told from a cut
    };

    static constexpr int kMaxRedirects = 5;

    // origin: the address the chain starts from (the redirect rule depends on it).
    explicit DownloadAnswer(qint64 cap, const QUrl& origin = QUrl()) : m_cap(cap), m_chain(origin) {}

    // Where a download may be sent at all: https, or plain http on the
    // loopback address (local test servers).
    static bool addressAllowed(const QUrl& url);
    // Whether a chain that started at origin may be sent on to `to` (by names only;
    // a client judges the addresses too, see RedirectChain).
    static bool redirectAllowed(const QUrl& origin, const QUrl& to);
    // The address names this machine: a loopback or any-address literal, or a localhost name.
    static bool namesThisHost(const QUrl& url);
    // A host name as the rules see it: lower case, without trailing dots.
    static QString normalHost(const QString& host);
    // The url with its host so written: the address that is really fetched.
    static QUrl normalised(const QUrl& url);
    // The address is this machine's (loopback or the any-address, IPv4-mapped too).
    static bool isThisHost(const QHostAddress& address);
    // The address is link-local (169.254.0.0/16, fe80::/10, IPv4-mapped too).
    static bool isLinkLocal(const QHostAddress& address);
    // Whether a status is a redirect the client follows (301, 302, 303, 307, 308).
    static bool isRedirectStatus(int status);
    // Reads a Content-Length field as the server sent it (repeated fields
    // joined by ","): -1 when empty, -2 when the values disagree or one is
    // not a plain decimal number.
    static qint64 announcedLength(const QByteArray& field);

    // A redirect to `to`; false (and failed) past kMaxRedirects or when it is not allowed.
    bool redirect(const QUrl& to);
    // The current hop's name resolved to these addresses (none: it did not
    // resolve); false (and failed) when the connection may not use them.
    bool resolved(const QList<QHostAddress>& addresses);
    // The final answer's status and announced length (-1: none announced).
    bool headers(int status, qint64 contentLength);
    // The same from the raw fields: Content-Length (see announcedLength) and
    // Content-Encoding (anything but none or "identity" fails). Without a
    // Content-Length the body has no framing: status 200 fails as Unframed.
    bool headers(int status, const QByteArray& contentLength, const QByteArray& contentEncoding);
    // And Transfer-Encoding: none, or "chunked" alone (then Content-Length is
    // not the body's length, and none is needed); any other coding fails, as it
    // would reach the file.
    bool headers(int status, const QByteArray& contentLength, const QByteArray& contentEncoding,
                 const QByteArray& transferEncoding);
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
    bool fieldHeaders(int status, const QByteArray& contentLength, const QByteArray& contentEncoding, bool chunked);

    qint64 m_cap;
    RedirectChain m_chain;
    State m_state = State::Waiting;
    Failure m_failure = Failure::None;
    int m_status = -1;
    qint64 m_total = -1;
    qint64 m_received = 0;
};
