/*
 * Builds page addresses from a host setting and a page path, and hands them to the browser. open()
 * goes through url(), which answers refused input with an empty URL, and two function-local
 * statics hold the launcher and the host that the setters replace.
 */
#include "Views/Global/WebLinks.h"

#include <QDebug>
#include <QDesktopServices>

#include "res/AppPreferences.h"

namespace {

WebLinks::Launcher& launcher()
{
    static WebLinks::Launcher l;
    return l;
}

QString& hostOverride()
{
    static QString h;
    return h;
}

}  // namespace

QUrl WebLinks::url(const QString& pathAndQuery)
{
    // isNull, not isEmpty: an empty but non-null override counts as a host and gives no link.
    QString host = hostOverride().isNull() ? AppPreferences::instance().websiteHost() : hostOverride();
    host = host.trimmed();
    // Trailing slashes go because the path brings its own; a host of slashes alone ends up empty.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const QUrl base(host, QUrl::StrictMode);
    // A query ("?" alone counts) or a fragment in the setting is refused.
    if (host.isEmpty() || !base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty() ||
        base.hasQuery() || base.hasFragment())
        return QUrl();
    if (!pathAndQuery.startsWith(QLatin1Char('/')))
        return QUrl();
    // The host's scheme, authority and path, then the page's path and query.
    return QUrl(base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded) + pathAndQuery,
                QUrl::StrictMode);
}

bool WebLinks::open(const QString& pathAndQuery)
{
    const QUrl u = url(pathAndQuery);
    if (u.isEmpty() || !u.isValid())
        return false;
    const bool ok = launcher() ? launcher()(u) : QDesktopServices::openUrl(u);
    if (!ok)
        qWarning().noquote() << QStringLiteral("Could not launch ") + u.toString();
    return ok;
}

void WebLinks::setLauncher(Launcher l) { launcher() = std::move(l); }

void WebLinks::setHostForTest(const QString& host) { hostOverride() = host; }
