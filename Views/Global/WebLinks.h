#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The maker's web pages. Their host is a setting (AppPreferences::websiteHost);
// only an https host makes a link, so no address is built in and nothing
// unsafe is opened from a stored value.
class WebLinks {
public:
    // host + path (path starts with "/"), or an empty URL when no https host is set.
    static QUrl url(const QString& pathAndQuery);
    static bool available() { return !url(QStringLiteral("/")).isEmpty(); }

    // Opens the page in the system browser. A failed launch logs "Could not
    // launch " and the address and shows nothing. False when nothing was opened.
    static bool open(const QString& pathAndQuery);

    // Replaces the browser launch (tests); an empty function restores it.
    using Launcher = std::function<bool(const QUrl&)>;
    static void setLauncher(Launcher launcher);
    // Replaces the host (tests); a null text restores the preferences' host.
    static void setHostForTest(const QString& host);
};
