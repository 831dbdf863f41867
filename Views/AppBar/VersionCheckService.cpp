#include "Views/AppBar/VersionCheckService.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "res/vn_functions.h"
#include "vn_components_package/UiLog.h"

VersionCheckService::VersionCheckService(QObject* parent)
    : QObject(parent)
    , m_net(new QNetworkAccessManager(this))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_reply)
            finish(m_reply, true);
    });
}

QUrl VersionCheckService::checkUrlFor(const QString& deviceName)
{
    const QString host = vn_functions::updateServiceHost().trimmed();
    const QUrl hostUrl(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host);
    const QHostAddress addr(hostUrl.host());
    if (hostUrl.scheme() == QLatin1String("http") && !addr.isNull() && addr.isLoopback()) {
        // Build the address as for the service itself, then keep the local scheme.
        QUrl secure = hostUrl;
        secure.setScheme(QStringLiteral("https"));
        vn_functions::setUpdateServiceHost(secure.toString());
        QUrl url(vn_functions::firmwareCheckUrlFor(deviceName));
        vn_functions::setUpdateServiceHost(host);
        if (url.isValid() && !url.isEmpty())
            url.setScheme(QStringLiteral("http"));
        return url;
    }
    return QUrl(vn_functions::firmwareCheckUrlFor(deviceName));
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
    const QString editor = QString::fromLatin1(kEditorVersion);
    for (const QJsonValue& v : list) {
        if (vn_functions::compareVersion(editor, v.toObject().value(QStringLiteral("version")).toString()) == -1) {
            r.softwareUpdateAvailable = true;
            break;
        }
    }
    QString unit = firmwareVersion;
    unit.remove(QLatin1Char('V')).remove(QLatin1Char('B'));
    for (const QJsonValue& v : list) {
        const QStringList items = v.toObject().value(QStringLiteral("fmwr_ver")).toString().split(QLatin1Char(','));
        for (const QString& item : items) {
            if (vn_functions::compareVersion(unit, item.trimmed()) == -1) {
                r.firmwareUpdateAvailable = true;
                break;
            }
        }
    }
    return r;
}

VersionCheckService::Judgement VersionCheckService::judge(const Reply& reply, const QString& firmwareVersion)
{
    Judgement j;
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
        j.declined = !code.isUndefined() && !(code.isDouble() && code.toDouble() == 200.0);
    }
    return j;
}

bool VersionCheckService::start(const QUrl& url, const QString& firmwareVersion)
{
    if (m_reply) {
        qCDebug(lcUi) << "version check already running; ignored";
        return false;
    }
    if (!url.isValid() || url.isEmpty()) {
        qCDebug(lcUi) << "version check: no service address configured";
        return false;
    }
    m_body.clear();
    m_tooLarge = false;
    m_declined = false;
    m_firmware = firmwareVersion;
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = m_net->get(req);
    m_reply = reply;
    // A redirect is followed only to where a check could have been sent in the
    // first place: https, or plain http on the loopback address.
    connect(reply, &QNetworkReply::redirected, this, [reply](const QUrl& to) {
        const QHostAddress addr(to.host());
        if (to.scheme() == QLatin1String("https") ||
            (to.scheme() == QLatin1String("http") && !addr.isNull() && addr.isLoopback()))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != m_reply)
            return;
        m_body += reply->readAll();
        if (m_body.size() > kMaxAnswerBytes) {
            m_tooLarge = true;
            finish(reply, false);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            finish(reply, false);
    });
    m_timer->start(m_timeoutMs);
    return true;
}

void VersionCheckService::finish(QNetworkReply* reply, bool timedOut)
{
    m_timer->stop();
    m_reply = nullptr;
    const bool transportError = reply->error() != QNetworkReply::NoError;
    const QString transport = reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!timedOut && !m_tooLarge)
        m_body += reply->readAll();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    Reply r;
    r.timedOut = timedOut;
    r.tooLarge = m_tooLarge;
    r.transportError = transportError;
    r.transport = transport;
    r.status = status.toInt();
    r.body = m_body;
    const Judgement j = judge(r, m_firmware);
    if (j.result) {
        Q_EMIT finished(*j.result);
        return;
    }
    m_declined = j.declined;
    const QString& error = j.error;
    qCDebug(lcUi).noquote() << "version check:" << error << "错误";
    Q_EMIT failed(error);
}
