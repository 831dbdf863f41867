#include "res/VNLocalizations.h"

#include "res/VNLocalizationsData.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString g_locale = QStringLiteral("en_US");

VNLocalizations::TextMap buildMap(const vnText::TextRow* rows, int count)
{
    VNLocalizations::TextMap map;
    map.reserve(count);
    for (int i = 0; i < count; ++i)
        map.insert(QString::fromUtf16(rows[i].key), QString::fromUtf16(rows[i].value));
    return map;
}

// Qt 6 asks for the file dialog's kinds of entry ("Folder", "%1 File") under
// the icon provider's name, while the translations Qt ships still hold them
// under the file dialog's: this answers the one from the other.
class FileKindTexts : public QTranslator {
public:
    FileKindTexts(const QTranslator* qtTexts, QObject* parent)
        : QTranslator(parent)
        , m_qtTexts(qtTexts)
    {
    }
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileIconProvider") != 0)
            return {};
        return m_qtTexts->translate("QFileDialog", sourceText, disambiguation, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator* m_qtTexts;
};

// Qt's own texts (the file dialog's buttons, labels and columns) in the
// chosen language, from the translations Qt ships; English needs none.
void followWithQtTexts(const QString& locale)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    static QTranslator* qtTexts = nullptr;
    static QTranslator* kindTexts = nullptr;
    for (QTranslator** t : {&kindTexts, &qtTexts}) {
        if (*t) {
            QCoreApplication::removeTranslator(*t);
            delete *t;
            *t = nullptr;
        }
    }
    if (locale == QLatin1String("en_US"))
        return;
    auto* t = new QTranslator(app);
    if (t->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        qtTexts = t;
        kindTexts = new FileKindTexts(t, app);
        QCoreApplication::installTranslator(kindTexts);
    } else {
        delete t;
    }
}

}  // namespace

const QHash<QString, VNLocalizations::TextMap>& VNLocalizations::keys()
{
    static const QHash<QString, TextMap> tables{
        {QStringLiteral("zh_CN"), buildMap(vnText::kZhCN, vnText::kZhCNCount)},
        {QStringLiteral("en_US"), buildMap(vnText::kEnUS, vnText::kEnUSCount)},
    };
    return tables;
}

void VNLocalizations::setCurrentLocale(const QString& localeName)
{
    const QString locale = localeName == QLatin1String("zh_CN") ? localeName : QStringLiteral("en_US");
    if (locale == g_locale)
        return;
    g_locale = locale;
    followWithQtTexts(locale);
    // Shown texts that were set once follow at once: every window and widget gets
    // the toolkit's language-change event (a widget that keeps a text updates it there).
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::LanguageChange));
}

QString VNLocalizations::currentLocale() { return g_locale; }

QString VNLocalizations::localeForLanguageCode(const QString& languageCode)
{
    return languageCode == QLatin1String("zh") ? QStringLiteral("zh_CN") : QStringLiteral("en_US");
}

QString VNLocalizations::tr(const QString& key)
{
    const auto& tables = keys();
    const auto table = tables.constFind(g_locale);
    if (table == tables.constEnd())
        return key;
    return table->value(key, key);
}
