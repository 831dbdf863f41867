/*
 * Fetches the version service's answer under one overall time limit and decides whether it offers
 * a newer editor or firmware. start() resets the state and hands the request to HttpFetch, whose
 * chunks gather in m_body; fetched() maps the way the transfer ended to a Reply, judge() filters
 * it and parseAnswer() compares the versions. The parsing and judging steps are static and work on
 * their arguments alone. A check that was started ends in finished or failed, and m_declined and
 * m_certificateRefused are set before failed goes out so that its slots can read them.
 */
#include "Views/AppBar/VersionCheckService.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "net/DownloadAnswer.h"
#include "net/HttpFetch.h"
#include "res/vn_functions.h"
#include "vn_components_package/UiLog.h"

VersionCheckService::VersionCheckService(QObject* parent)
    : QObject(parent)
    , m_fetch(new HttpFetch(this))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // The time-out covers the whole check, lookups and redirects included.
    connect(m_timer, &QTimer::timeout, this, [this] { m_fetch->stop(DownloadAnswer::Failure::Stalled); });
    connect(m_fetch, &HttpFetch::finished, this, &VersionCheckService::fetched);
}

bool VersionCheckService::isRunning() const { return m_fetch->isRunning(); }

QUrl VersionCheckService::checkUrlFor(const QString& deviceName)
{
    const QString host = vn_functions::updateServiceHost().trimmed();
    // A host given without a scheme is taken as https.
    const QUrl hostUrl(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host);
    const QHostAddress addr(hostUrl.host());
    if (hostUrl.scheme() == QLatin1String("http") && !addr.isNull() && addr.isLoopback()) {
        // Build the address as for the service itself, then keep the local scheme.
        QUrl secure = hostUrl;
        secure.setScheme(QStringLiteral("https"));
        // The host is a shared setting, replaced only for the next call. It has to be put back
        // before returning, or later callers would see the https form.
        vn_functions::setUpdateServiceHost(secure.toString());
        QUrl url(vn_functions::firmwareCheckUrlFor(deviceName));
        vn_functions::setUpdateServiceHost(host);
        // An empty address stays empty, which start() recognises and refuses; giving it a scheme
        // would make it look configured.
        if (url.isValid() && !url.isEmpty())
            url.setScheme(QStringLiteral("http"));
        return url;
    }
    return QUrl(vn_functions::firmwareCheckUrlFor(deviceName));
}

std::optional<int> VersionCheckService::compareVersions(const QString& a, const QString& b)
{
    auto parts = [](QString v) -> std::optional<QStringList> {
        // At most one leading letter goes. "V1.08" becomes 1 and 8, while "1..2", "1.2b" and an
        // empty text give nothing.
        if (v.startsWith(QLatin1Char('V')) || v.startsWith(QLatin1Char('B')))
            v.remove(0, 1);
        QStringList out;
        for (const QString& p : v.split(QLatin1Char('.'))) {
            if (p.isEmpty())
                return std::nullopt;
            for (const QChar c : p)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return std::nullopt;
            // Leading zeros say nothing; "0" stays.
            qsizetype z = 0;
            // Stops before the last digit, so "010" becomes "10" and "000" becomes "0".
            while (z + 1 < p.size() && p.at(z) == QLatin1Char('0'))
                ++z;
            out << p.mid(z);
        }
        return out;
    };
    // Numbers of any length: the longer digit string is the larger, else the text order.
    auto cmp = [](const QString& x, const QString& y) {
        // Valid only because the leading zeros are gone: "10" beats "9" by length. The digits are
        // never converted to a number, so long ones cannot overflow.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        const int c = x.compare(y);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    const std::optional<QStringList> pa = parts(a);
    const std::optional<QStringList> pb = parts(b);
    if (!pa || !pb)
        return std::nullopt;
    const qsizetype common = std::min(pa->size(), pb->size());
    for (qsizetype i = 0; i < common; ++i)
        if (const int c = cmp(pa->at(i), pb->at(i)))
            return c;
    // Only a non-zero extra part decides: 1.2.0 equals 1.2, but 1.2.1 is newer. Comparing with the
    // text "0" is enough after the zero stripping.
    for (qsizetype i = common; i < pa->size(); ++i)
        if (pa->at(i) != QLatin1String("0"))
            return 1;
    for (qsizetype i = common; i < pb->size(); ++i)
        if (pb->at(i) != QLatin1String("0"))
            return -1;
    return 0;
}

std::optional<VersionCheckResult> VersionCheckService::parseAnswer(const QByteArray& body,
                                                                   const QString& firmwareVersion, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<VersionCheckResult> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (body.size() > kMaxAnswerBytes)
        return fail(QStringLiteral("answer too large"));
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("answer is not a JSON object"));
    const QJsonObject root = doc.object();
    const QJsonValue code = root.value(QStringLiteral("code"));
    // The type counts too: the text "200" is refused.
    if (!code.isDouble() || code.toDouble() != 200.0)
        return fail(QStringLiteral("answer code is not the number 200"));
    const QJsonValue data = root.value(QStringLiteral("data"));
    if (!data.isArray())
        return fail(QStringLiteral("\"data\" is not a list"));
    const QJsonArray list = data.toArray();
    // Every entry is checked before any flag is set, so a half-read answer sets nothing.
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            return fail(QStringLiteral("an entry of \"data\" is not an object"));
        const QJsonObject o = v.toObject();
        if (!o.value(QStringLiteral("version")).isString() || !o.value(QStringLiteral("fmwr_ver")).isString())
            return fail(QStringLiteral("an entry lacks \"version\" or \"fmwr_ver\" as text"));
    }
    VersionCheckResult r;
    // Unlike fail(), this still returns a result: the flags found so far are kept and the error
    // text explains the early end.
    auto stop = [&r, error](const QString& text) {
        r.incomplete = true;
        if (error)
            *error = QStringLiteral("version text that does not compare: ") + text;
        return r;
    };
    const QString editor = QString::fromLatin1(kEditorVersion);
    for (const QJsonValue& v : list) {
        const QString offered = v.toObject().value(QStringLiteral("version")).toString();
        const std::optional<int> c = compareVersions(editor, offered);
        if (!c)
            return stop(offered);
        // The first newer entry settles the editor's flag, so the entries after it are not
        // compared. Equal and older ones just move the scan on.
        if (*c == -1) {
            r.softwareUpdateAvailable = true;
            break;
        }
    }
    QString unit = firmwareVersion;
    // Removes each V and B wherever it stands, while compareVersions() drops only a leading one
    // from the offered texts.
    unit.remove(QLatin1Char('V')).remove(QLatin1Char('B'));
    for (const QJsonValue& v : list) {
        // One entry may list several versions: "1.2, 1.3" is split at the comma and each item
        // trimmed before comparing.
        const QStringList items = v.toObject().value(QStringLiteral("fmwr_ver")).toString().split(QLatin1Char(','));
        for (const QString& item : items) {
            const std::optional<int> c = compareVersions(unit, item.trimmed());
            if (!c)
                return stop(item.trimmed());
            if (*c == -1) {
                r.firmwareUpdateAvailable = true;
                // Leaves only the inner loop. Later entries are still compared, and one that does
                // not compare can mark the result incomplete with the flag already set.
                break;
            }
        }
    }
    return r;
}

VersionCheckService::Judgement VersionCheckService::judge(const Reply& reply, const QString& firmwareVersion)
{
    Judgement j;
    // The order sets which reason is reported: a time-out hides the size, and the size hides a
    // transport error. A transport error that came with a body goes on to the status test.
    if (reply.timedOut)
        j.error = QStringLiteral("no answer in time");
    else if (reply.tooLarge || reply.body.size() > kMaxAnswerBytes)
        j.error = QStringLiteral("answer too large");
    else if (reply.transportError && reply.body.isEmpty())
        j.error = reply.transport.isEmpty() ? QStringLiteral("transport error") : reply.transport;
    else if (reply.status != 200)
        // An error page, even one that happens to hold JSON, is not the service's answer.
        j.error = QStringLiteral("HTTP status %1").arg(reply.status);
    if (!j.error.isEmpty())
        return j;
    j.result = parseAnswer(reply.body, firmwareVersion, &j.error);
    if (!j.result) {
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        const QJsonValue code =
            doc.isObject() ? doc.object().value(QStringLiteral("code")) : QJsonValue(QJsonValue::Undefined);
        // Tells a refusal by the service from an unusable answer. Code 404, or 200 sent as text,
        // counts as declined; a missing code, or the number 200 with bad data, does not.
        j.declined = !code.isUndefined() && !(code.isDouble() && code.toDouble() == 200.0);
    }
    return j;
}

bool VersionCheckService::start(const QUrl& url, const QString& firmwareVersion)
{
    if (isRunning()) {
        qCDebug(lcUi) << "version check already running; ignored";
        return false;
    }
    if (!url.isValid() || url.isEmpty()) {
        qCDebug(lcUi) << "version check: no service address configured";
        return false;
    }
    // The previous outcome is dropped only past both guards, so a call refused there leaves it
    // readable.
    m_body.clear();
    m_declined = false;
    m_certificateRefused = false;
    m_firmware = firmwareVersion;
    // The fetch's own time-outs never come before the check's.
    m_fetch->setTimeouts({m_timeoutMs, m_timeoutMs});
    const auto keep = [this](const char* data, qsizetype size) {
        // Within the cap already: the fetch counted these bytes first.
        m_body.append(data, size);
        return DownloadAnswer::Failure::None;
    };
    if (!m_fetch->start(url, kMaxAnswerBytes, keep)) {
        qCDebug(lcUi) << "version check: address refused";
        return false;
    }
    // Armed only once the fetch has accepted the address, so a refused start leaves no timer
    // running.
    m_timer->start(m_timeoutMs);
    return true;
}

void VersionCheckService::fail(const QString& why)
{
    // Used for endings that never reach judge(), where no answer from the service was read.
    m_declined = false;
    qCDebug(lcUi).noquote() << "version check:" << why << "错误";
    Q_EMIT failed(why);
}

void VersionCheckService::fetched(DownloadAnswer::Failure failure)
{
    // Stopped first, so that a late time-out cannot hit a transfer that is already over.
    m_timer->stop();
    using F = DownloadAnswer::Failure;
    Reply r;
    r.status = m_fetch->answer().status();
    switch (failure) {
    case F::None:
    case F::Empty:  // judged as the body it is
        // Complete transfers are judged by their body. An empty one passes the status test and
        // then fails in parseAnswer(), because it is not JSON.
        r.status = 200;
        r.body = m_body;
        break;
    // The body is left out and the real status stays, so judge() reports for instance "HTTP status
    // 404".
    case F::Status: break;
    case F::Stalled: r.timedOut = true; break;
    case F::TooLarge:
    case F::Overrun: r.tooLarge = true; break;
    case F::Encoding: return fail(QStringLiteral("compressed answer"));
    case F::Redirect: return fail(QStringLiteral("redirect refused"));
    case F::NearAddress:
    case F::Address: return fail(QStringLiteral("address refused"));
    case F::Malformed:
    case F::Length: return fail(QStringLiteral("malformed answer"));
    case F::Truncated: return fail(QStringLiteral("answer cut short"));
    case F::Certificate:
        // Has to be set before fail() emits the signal.
        m_certificateRefused = true;
        return fail(QStringLiteral("the server's certificate was not accepted: ") + m_fetch->transportError());
    case F::Unframed: return fail(QStringLiteral("answer without a length or chunked framing, its end unknown"));
    case F::Transport:
        r.transportError = true;
        r.transport = m_fetch->transportError();
        break;
    case F::Cancelled:
    case F::Storage:
    case F::NoSpace: return fail(DownloadAnswer::describe(failure));
    }
    // r.body holds its own reference to the bytes, so clearing the member does not affect the
    // judgement.
    m_body.clear();
    const Judgement j = judge(r, m_firmware);
    if (j.result) {
        // An incomplete scan still counts as finished; its reason goes only to the log.
        if (j.result->incomplete)
            qCDebug(lcUi).noquote() << "version check:" << j.error << "错误";
        Q_EMIT finished(*j.result);
        return;
    }
    m_declined = j.declined;
    qCDebug(lcUi).noquote() << "version check:" << j.error << "错误";
    Q_EMIT failed(j.error);
}
