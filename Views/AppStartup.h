#pragma once

#include <QSize>
#include <QString>

class AppWindow;
class ConnectPageController;

// The start-up of the editor, in order: preferences, start-up settings, language,
// style values, the window at its stored size, and the link to the unit.
class AppStartup {
public:
    // A stored window side above this is read as this (the screen bounds it further).
    static constexpr int kMaxStoredWindowSide = 100000;
    struct Settings {
        QSize windowSize;
        QString languageCode;
    };

    // Reads the start-up settings and copies the stored switches into the software
    // settings. systemLanguageCode stands for the system locale's language.
    static Settings getGlobalPreferences(const QString& systemLanguageCode);

    // The system locale's language code ("zh", "en", ...).
    static QString systemLanguageCode();

    // Application-wide font set-up: the family "Source" resolves to installed fonts
    // that carry Latin and Chinese.
    static void installFonts();
    // The editor's language ("zh_CN" or "en_US"): its own texts, Qt's texts
    // and the default locale (dates and numbers Qt formats), all at once.
    static void setLanguage(const QString& locale);

    // Runs the whole start-up and returns the shown window (owned by the caller).
    // connectDevice false leaves the device link out (views only).
    static AppWindow* run(bool connectDevice = true, const QString& systemLanguage = QString());

    // Joins the window to the unit: the reply dispatcher, the connection logic and
    // what its signals show (views, loading dialog, toasts). Starts the scan.
    static ConnectPageController* attachDeviceLink(AppWindow* window);
};
