/*
 * Judges a download step by step and keeps the first verdict. An object starts in Waiting, stays
 * there through any allowed redirects, moves to Receiving when headers() accepts the final answer,
 * counts the body in data(), and is settled by finished() as Complete or Failed. Both end states
 * are final, since fail() and the event methods leave them alone. The static functions hold the
 * address and header-field rules and touch no state.
 */
#include "Views/Global/Firmware/DownloadAnswer.h"

#include <QHostAddress>

bool DownloadAnswer::addressAllowed(const QUrl& url)
{
    // A URL carrying a user name or password is refused here, even with https.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress addr(url.host());
    return url.scheme() == QLatin1String("http") && !addr.isNull() && addr.isLoopback();
}

bool DownloadAnswer::namesThisHost(const QUrl& url)
{
    // Judged from the text of the host alone; no name is looked up.
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress addr(host);
    if (addr.isNull())
        return false;
    bool mapped = false;
    const QHostAddress v4(addr.toIPv4Address(&mapped));
    return addr.isLoopback() || addr == QHostAddress::AnyIPv4 || addr == QHostAddress::AnyIPv6 ||
           (mapped && (v4.isLoopback() || v4 == QHostAddress::AnyIPv4));
}

bool DownloadAnswer::redirectAllowed(const QUrl& origin, const QUrl& to)
{
    // The origin is checked on each call, so an answer built with the default empty origin refuses
    // every redirect.
    if (!addressAllowed(origin) || !addressAllowed(to))
        return false;
    // Only a chain that began on this machine may come back to it, and only one
    // that began on plain http (a local test server) may continue on plain http.
    if (namesThisHost(to) && !namesThisHost(origin))
        return false;
    // The comparison is with the origin and not the previous hop: a chain that goes http, https,
    // http on loopback is allowed, while one that began on https can never drop to http.
    return to.scheme() != QLatin1String("http") || origin.scheme() == QLatin1String("http");
}

bool DownloadAnswer::isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

qint64 DownloadAnswer::announcedLength(const QByteArray& field)
{
    if (field.trimmed().isEmpty())
        return -1;
    qint64 length = -1;
    // "10, 10" gives 10, "10, 11" gives -2, and so does "10," because its last piece is empty.
    for (const QByteArray& piece : field.split(',')) {
        const QByteArray v = piece.trimmed();
        // Plain digits only, and few enough for 64 bits.
        if (v.isEmpty() || v.size() > 18)
            return -2;
        // Checked by hand because toLongLong would also take a sign, as in "+5" or "-5".
        for (char c : v)
            if (c < '0' || c > '9')
                return -2;
        const qint64 n = v.toLongLong();
        // The first piece has nothing to agree with, as length is still -1 then.
        if (length >= 0 && n != length)
            return -2;
        length = n;
    }
    return length;
}

bool DownloadAnswer::headers(int status, const QByteArray& contentLength, const QByteArray& contentEncoding)
{
    // A repeated call changes nothing and just reports whether the body is still wanted.
    if (m_state != State::Waiting)
        return m_state == State::Receiving;
    const QByteArray coding = contentEncoding.trimmed().toLower();
    // Coding and length are judged for status 200 only; any other status falls through to the
    // overload below and fails as Status, which is the more useful reason.
    if (status == 200 && !coding.isEmpty() && coding != "identity") {
        // Set here because the other overload is not reached, and headersSeen() depends on it.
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
    return headers(status, length);
}

bool DownloadAnswer::redirect(const QUrl& to)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return false;
    // The count goes up before the test, so five redirects pass and the sixth fails. An accepted
    // redirect leaves the state at Waiting for the next hop's answer.
    if (++m_redirects > kMaxRedirects || !redirectAllowed(m_origin, to)) {
        fail(Failure::Redirect);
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
    // Refuses an oversized file before its first byte. A length equal to the cap passes, and an
    // unknown one (-1) is left for data() to police.
    if (m_total > m_cap) {
        fail(Failure::TooLarge);
        return false;
    }
    m_state = State::Receiving;
    return true;
}

bool DownloadAnswer::data(qint64 n)
{
    if (m_state != State::Receiving || n < 0)
        return false;
    // Refused bytes are counted too, so received() can exceed the cap or the total after a
    // failure.
    m_received += n;
    if (m_received > m_cap) {
        fail(Failure::TooLarge);
        return false;
    }
    // With 10 announced and 8 received, 3 more make 11 and fail, provided the cap check above did
    // not already.
    if (m_total >= 0 && m_received > m_total) {
        fail(Failure::Overrun);
        return false;
    }
    return true;
}

DownloadAnswer::State DownloadAnswer::finished(bool transportError)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return m_state;
    // The order decides the reason: a broken connection is reported as Transport even if bytes are
    // missing too. Ending in Waiting means no accepted head ever came. An announced length of 0
    // with no body passes the length comparison and fails as Empty.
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

void DownloadAnswer::fail(Failure why)
{
    // The first reason wins, so callers may report a failure again without overwriting it, and a
    // Complete answer cannot be turned into a failed one.
    if (m_state == State::Failed || m_state == State::Complete)
        return;
    m_state = State::Failed;
    m_failure = why;
}

double DownloadAnswer::percent() const
{
    // A total of 0 is treated like an unknown one, which also avoids dividing by zero.
    if (m_total <= 0)
        return -1.0;
    // 50 of 200 bytes gives 25. The qMin keeps the result at 100 after an overrun.
    return double(qMin(m_received, m_total)) * 100.0 / double(m_total);
}

QString DownloadAnswer::describe(Failure why)
{
    // There is no default case, so compilers that check enum switches can point out a new Failure
    // without a text.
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
    }
    return {};
}
