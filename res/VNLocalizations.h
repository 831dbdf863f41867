#pragma once

#include <QHash>
#include <QString>

// The editor's two text tables, "zh_CN" and "en_US". Code writes every visible text
// as its English wording and passes it through tr() where it is shown; a text the
// current table lacks shows as written (no fallback to the other table).
class VNLocalizations {
public:
    using TextMap = QHash<QString, QString>;

    // Locale name -> that locale's text map.
    static const QHash<QString, TextMap>& keys();

    // "zh_CN" or "en_US"; chosen once at start-up from the language code.
    static void setCurrentLocale(const QString& localeName);
    static QString currentLocale();
    static bool isChinese() { return currentLocale() == QLatin1String("zh_CN"); }

    // The language rule of the start-up: exactly "zh" gives Chinese, anything else English.
    static QString localeForLanguageCode(const QString& languageCode);

    static QString tr(const QString& key);
};

// Shorthand used by views.
inline QString vnTr(const QString& key) { return VNLocalizations::tr(key); }
