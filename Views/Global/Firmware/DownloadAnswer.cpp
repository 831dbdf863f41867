#include "Views/Global/Firmware/DownloadAnswer.h"

#include <QHostAddress>

bool DownloadAnswer::addressAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QHostAddress addr(url.host());
    return url.scheme() == QLatin1String("http") && !addr.isNull() && addr.isLoopback();
}

bool DownloadAnswer::redirect(const QUrl& to)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return false;
    if (++m_redirects > kMaxRedirects || !addressAllowed(to)) {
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

void DownloadAnswer::fail(Failure why)
{
    if (m_state == State::Failed || m_state == State::Complete)
        return;
    m_state = State::Failed;
    m_failure = why;
}

double DownloadAnswer::percent() const
{
    if (m_total <= 0)
        return -1.0;
    return double(qMin(m_received, m_total)) * 100.0 / double(m_total);
}

QString DownloadAnswer::describe(Failure why)
{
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
    }
    return {};
}
