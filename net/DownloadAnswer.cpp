/*
 * Judges a download step by step without touching the network itself: it is told about addresses,
 * redirects, headers and byte counts and answers whether to go on. A DownloadAnswer moves from
 * Waiting to Receiving once the headers pass and ends as Complete or Failed, where the first
 * failure stays. Its RedirectChain keeps the current URL, the hop count and whether the chain
 * began on this machine. A host's addresses should be reported through resolved before the next
 * redirect, because the first report settles where the chain began.
 */
#include "net/DownloadAnswer.h"

#include <QHostAddress>

// Lets spellings of one host compare equal: "Example.COM." becomes "example.com". A host made of
// dots alone ends up empty, which addressAllowed refuses.
QString DownloadAnswer::normalHost(const QString& host)
{
    QString h = host.toLower();
    while (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    return h;
}

QUrl DownloadAnswer::normalised(const QUrl& url)
{
    QUrl u = url;
    if (!u.host().isEmpty())
        u.setHost(normalHost(u.host()));
    // "https://@host" names no user: the "@" is no part of the address.
    if (u.userInfo().isEmpty())
        u.setUserInfo(QString());
    return u;
}

// https may go to any named host, plain http only to a literal loopback address. The name
// "localhost" does not pass over http, since it does not parse as an address. A URL carrying a
// user or password is refused under either scheme.
bool DownloadAnswer::addressAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || normalHost(url.host()).isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress addr(normalHost(url.host()));
    return url.scheme() == QLatin1String("http") && !addr.isNull() && addr.isLoopback();
}

bool DownloadAnswer::isThisHost(const QHostAddress& addr)
{
    if (addr.isNull())
        return false;
    bool mapped = false;
    // For an address without an IPv4 form the conversion yields 0, which would equal AnyIPv4.
    // Hence mapped must be tested before v4 is believed. The IPv6 form of an IPv4 loopback address
    // is caught this way.
    const QHostAddress v4(addr.toIPv4Address(&mapped));
    return addr.isLoopback() || addr == QHostAddress::AnyIPv4 || addr == QHostAddress::AnyIPv6 ||
           (mapped && (v4.isLoopback() || v4 == QHostAddress::AnyIPv4));
}

// Unwraps IPv4-mapped addresses as isThisHost does, so the IPv6 spelling of a link-local IPv4
// address counts too.
bool DownloadAnswer::isLinkLocal(const QHostAddress& addr)
{
    if (addr.isNull())
        return false;
    bool mapped = false;
    const QHostAddress v4(addr.toIPv4Address(&mapped));
    return addr.isLinkLocal() || (mapped && v4.isLinkLocal());
}

// Goes by the text alone, with no lookup. Another name that points to this machine is noticed only
// in RedirectChain::resolved.
bool DownloadAnswer::namesThisHost(const QUrl& url)
{
    const QString host = normalHost(url.host());
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    return isThisHost(QHostAddress(host));
}

// Judges a single hop with a new chain, so no resolved addresses enter into it.
bool DownloadAnswer::redirectAllowed(const QUrl& origin, const QUrl& to)
{
    if (!addressAllowed(origin))
        return false;
    RedirectChain chain(origin);
    return chain.redirect(to);
}

// m_local is provisional here, taken from the name; the first call of resolved replaces it.
RedirectChain::RedirectChain(const QUrl& origin)
    : m_current(DownloadAnswer::normalised(origin)), m_local(DownloadAnswer::namesThisHost(origin))
{
}

bool RedirectChain::redirect(const QUrl& to)
{
    // The hop is counted before any check, so refused ones count too, and exactly kMaxRedirects
    // hops can pass.
    if (++m_hops > DownloadAnswer::kMaxRedirects || !DownloadAnswer::addressAllowed(to))
        return false;
    const bool plain = to.scheme() == QLatin1String("http");
    // Once on https, never plain http again; plain http only in a chain that began on this machine.
    if (plain && (m_current.scheme() != QLatin1String("http") || !m_local))
        return false;
    // Only a chain that began on this machine may come back to it.
    if (DownloadAnswer::namesThisHost(to) && !m_local)
        return false;
    m_current = DownloadAnswer::normalised(to);
    return true;
}

bool RedirectChain::resolved(const QList<QHostAddress>& addresses)
{
    if (addresses.isEmpty())
        return false;
    // The two flags answer different questions: a single near address makes anyNear true, while
    // one foreign address makes allHere false. A first host with one loopback and one public
    // address is therefore not local, and is refused.
    bool allHere = true, anyNear = false;
    for (const QHostAddress& a : addresses) {
        const bool here = DownloadAnswer::isThisHost(a);
        allHere = allHere && here;
        anyNear = anyNear || here || DownloadAnswer::isLinkLocal(a);
    }
    if (!m_originResolved) {
        // The first hop says where the chain starts: on this machine only when
        // every address its name has is this machine's.
        m_originResolved = true;
        m_local = allHere;
    }
    // A chain that began here may reach near addresses; for others one such address among many is
    // enough to refuse.
    return m_local || !anyNear;
}

bool DownloadAnswer::isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Returns -1 for an absent field and -2 for an unusable one. Repeated equal values are accepted:
// "500, 500" gives 500, while "500, 501" and "500," give -2.
qint64 DownloadAnswer::announcedLength(const QByteArray& field)
{
    if (field.trimmed().isEmpty())
        return -1;
    qint64 length = -1;
    for (const QByteArray& piece : field.split(',')) {
        const QByteArray v = piece.trimmed();
        // Plain digits only, and few enough for 64 bits.
        if (v.isEmpty() || v.size() > 18)
            return -2;
        for (char c : v)
            if (c < '0' || c > '9')
                return -2;
        const qint64 n = v.toLongLong();
        if (length >= 0 && n != length)
            return -2;
        length = n;
    }
    return length;
}

// No transfer coding is known here, so a 200 without a length fails as Unframed.
bool DownloadAnswer::headers(int status, const QByteArray& contentLength, const QByteArray& contentEncoding)
{
    return fieldHeaders(status, contentLength, contentEncoding, false);
}

// The field checks apply to status 200 only. Any other status falls through to the last headers
// overload and is recorded as Failure::Status, however odd its fields are.
bool DownloadAnswer::fieldHeaders(int status, const QByteArray& contentLength, const QByteArray& contentEncoding,
                                  bool chunked)
{
    // A repeated call changes nothing and reports whether the body is still being received.
    if (m_state != State::Waiting)
        return m_state == State::Receiving;
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (status == 200 && !coding.isEmpty() && coding != "identity") {
        m_status = status;
        fail(Failure::Encoding);
        return false;
    }
    const qint64 length = announcedLength(contentLength);
    if (status == 200 && length == -2) {
        m_status = status;
        fail(Failure::Length);
        return false;
    }
    if (status == 200 && length == -1 && !chunked) {
        m_status = status;
        fail(Failure::Unframed);
        return false;
    }
    return headers(status, length);
}

bool DownloadAnswer::headers(int status, const QByteArray& contentLength, const QByteArray& contentEncoding,
                             const QByteArray& transferEncoding)
{
    if (m_state != State::Waiting)
        return m_state == State::Receiving;
    const QByteArray transfer = transferEncoding.trimmed().toLower();
    if (transfer.isEmpty())
        return fieldHeaders(status, contentLength, contentEncoding, false);
    if (status == 200 && transfer != "chunked") {
        m_status = status;
        fail(Failure::Encoding);
        return false;
    }
    // With chunked framing Content-Length is not valid, so an empty field is passed and the total
    // stays unknown.
    return fieldHeaders(status, QByteArray(), contentEncoding, true);
}

bool DownloadAnswer::redirect(const QUrl& to)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return false;
    if (!m_chain.redirect(to)) {
        fail(Failure::Redirect);
        return false;
    }
    return true;
}

bool DownloadAnswer::resolved(const QList<QHostAddress>& addresses)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return false;
    if (addresses.isEmpty()) {
        fail(Failure::Transport);
        return false;
    }
    if (!m_chain.resolved(addresses)) {
        // No hop yet means the starting host itself lies near; later it is the redirect that led
        // there.
        fail(m_chain.hops() == 0 ? Failure::NearAddress : Failure::Redirect);
        return false;
    }
    return true;
}

bool DownloadAnswer::headers(int status, qint64 contentLength)
{
    if (m_state != State::Waiting)
        return m_state == State::Receiving;
    m_status = status;
    m_total = contentLength >= 0 ? contentLength : -1;
    // An error page is not the file, whatever it holds.
    if (status != 200) {
        fail(Failure::Status);
        return false;
    }
    // An unknown total is -1 and passes; data then enforces the cap as bytes arrive.
    if (m_total > m_cap) {
        fail(Failure::TooLarge);
        return false;
    }
    m_state = State::Receiving;
    return true;
}

// Call it for each piece received. Bytes are added before the checks, so m_received includes the
// piece that broke a limit; reaching the cap or the total exactly is still allowed.
bool DownloadAnswer::data(qint64 n)
{
    if (m_state != State::Receiving || n < 0)
        return false;
    m_received += n;
    if (m_received > m_cap) {
        fail(Failure::TooLarge);
        return false;
    }
    if (m_total >= 0 && m_received > m_total) {
        fail(Failure::Overrun);
        return false;
    }
    return true;
}

// The order picks the most telling reason: a transport error comes before the shortage it causes,
// and 0 of 10 announced bytes is Truncated, while an announced length of 0 is Empty.
DownloadAnswer::State DownloadAnswer::finished(bool transportError)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return m_state;
    if (transportError)
        fail(Failure::Transport);
    else if (m_state == State::Waiting)
        fail(Failure::Status);
    else if (m_total >= 0 && m_received != m_total)
        fail(Failure::Truncated);
    else if (m_received == 0)
        fail(Failure::Empty);
    else
        m_state = State::Complete;
    return m_state;
}

// Keeps the first reason and never turns a completed download into a failed one.
void DownloadAnswer::fail(Failure why)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return;
    m_state = State::Failed;
    m_failure = why;
}

// Returns -1 when the total is unknown or zero, which also avoids dividing by zero. Capped at 100,
// since an overrun is counted before it is refused; 512 of 2048 gives 25.
double DownloadAnswer::percent() const
{
    if (m_total <= 0)
        return -1.0;
    return double(qMin(m_received, m_total)) * 100.0 / double(m_total);
}

QString DownloadAnswer::describe(Failure why)
{
    // There is no default branch, so a compiler can warn when a new Failure has no text.
    switch (why) {
    case Failure::None: return QStringLiteral("none");
    case Failure::Redirect: return QStringLiteral("redirect refused");
    case Failure::Status: return QStringLiteral("HTTP status other than 200");
    case Failure::TooLarge: return QStringLiteral("larger than the cap");
    case Failure::Overrun: return QStringLiteral("more bytes than announced");
    case Failure::Truncated: return QStringLiteral("fewer bytes than announced");
    case Failure::Empty: return QStringLiteral("empty body");
    case Failure::Transport: return QStringLiteral("transport error");
    case Failure::Stalled: return QStringLiteral("no data in time");
    case Failure::Cancelled: return QStringLiteral("cancelled");
    case Failure::Storage: return QStringLiteral("could not store the file");
    case Failure::Encoding: return QStringLiteral("compressed body");
    case Failure::Length: return QStringLiteral("conflicting or unreadable Content-Length");
    case Failure::Address: return QStringLiteral("no allowed address");
    case Failure::NoSpace: return QStringLiteral("no space left on the disk");
    case Failure::Malformed: return QStringLiteral("malformed answer");
    case Failure::NearAddress: return QStringLiteral("the server's address is link-local or this machine's");
    case Failure::Certificate: return QStringLiteral("the server's certificate was not accepted");
    case Failure::Unframed: return QStringLiteral("neither a length nor chunked framing: the end could not be told from a cut");
    }
    return {};
}
