// The editor window in Chinese, connected to the simulated unit: every text it
// shows (painted by any widget, labels, buttons, placeholders, tool tips) is
// Chinese, or one of the texts that are not translated by design.

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include "Views/Editor/picker/ModelBadge.h"
#include "Views/testing/EditorUnitFixture.h"
#include "model/catalogue/ValToStrTable.h"
#include "res/VNLocalizationsData.h"
#include "usb_tools/testing/LinkSimulatedUnit.h"
#include "TextRecorder.h"

namespace {

std::string socketPath()
{
    static const std::string path = LinkSimulatedUnit::socketPath("editor-zh-texts");
    return path;
}


struct Shown {
    QString text;
    QString where;  // class and object name of the widget showing it, and how
};

QString describe(const QWidget* w, const char* how)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), QString::fromLatin1(how));
}

QString plain(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// Every text the visible widgets under `root` show: painted texts, and the
// tool tips and placeholders, which are shown on demand.
QList<Shown> shownTexts(QWidget* root)
{
    QList<Shown> out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) || w->isWindow() != (w == root))
            continue;
        if (!w->toolTip().isEmpty())
            out << Shown{plain(w->toolTip()), describe(w, "tool tip")};
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->placeholderText().isEmpty())
            out << Shown{edit->placeholderText(), describe(w, "placeholder")};
        // Painted by the widget itself, children left out (they come on their own).
        TextRecorder rec(w->size());
        w->render(&rec, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        for (const QString& t : rec.texts())
            out << Shown{t, describe(w, "painted")};
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            out << Shown{plain(label->text()), describe(w, "label")};
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            out << Shown{button->text(), describe(w, "button")};
    }
    return out;
}

// Names that come from the catalogue (models, parameters, categories, styles,
// the marks of model badges, the value texts of its parameters) are the
// unit's own and stay as they are in every language.
QSet<QString> catalogueNames()
{
    QSet<QString> names;
    for (const QString& id : ValToStrTable::allIds())
        if (const QStringList* entries = ValToStrTable::listEntries(id))
            for (const QString& e : *entries)
                names << e.trimmed();
    QFile f(qEnvironmentVariable("VN_SOURCE_DIR") + QStringLiteral("/assets/data/algorithm.json"));
    if (!f.open(QIODevice::ReadOnly))
        return names;
    std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& v) {
        if (v.isArray()) {
            for (const QJsonValue& e : v.toArray())
                walk(e);
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (it.value().isString()
                    && (it.key() == QLatin1String("Name") || it.key() == QLatin1String("Module")
                        || it.key() == QLatin1String("classify"))) {
                    const QString name = it.value().toString().trimmed();
                    names << name << name.toUpper() << ModelBadge::markOf(name);
                }
                walk(it.value());
            }
        }
    };
    walk(QJsonDocument::fromJson(f.readAll()).object());
    return names;
}

// Words that are the same in both languages: units, the unit's own labels
// for its jacks and pedals, and names of things (the maker, the product).
const QSet<QString> kSameInBothLanguages = {
    QStringLiteral("dB"),  QStringLiteral("ms"),     QStringLiteral("s"),       QStringLiteral("Hz"),
    QStringLiteral("kHz"), QStringLiteral("k"),      QStringLiteral("x"),       QStringLiteral("BPM"),
    QStringLiteral("IR"),  QStringLiteral("EQ"),     QStringLiteral("CAB"),     QStringLiteral("EXP"),
    QStringLiteral("FS"),  QStringLiteral("USB"),    QStringLiteral("MIDI"),    QStringLiteral("CORVANE"),
    QStringLiteral("II"),  QStringLiteral("STAGE"),  QStringLiteral("STOMP"),   QStringLiteral("VANTOR"),
    QStringLiteral("L"),   QStringLiteral("R"),      QStringLiteral("A"),       QStringLiteral("B"),
    QStringLiteral("Y"),  // the paths' letters: inputs A and B, output Y
    QStringLiteral("NONE"),  // the picker's empty category, named as the catalogue's categories are
};

// Preset places ("P01-1") and numbers with or without a unit.
const QRegularExpression kPresetPlace(QStringLiteral("^P\\d{2}-\\d$"));

class ZhTexts : public ::testing::TestWithParam<const char*>, public EditorUnitFixture {
public:
    ZhTexts()
        : EditorUnitFixture(socketPath())
    {
    }
    void TearDown() override { stopUnit(); }

    QSet<QString> presetNames()
    {
        QSet<QString> names;
        sim.unit->withState([&](vu::UnitState& s) {
            for (const vu::UnitPreset& p : s.presets)
                names << QString::fromStdString(p.name).trimmed();
            for (const std::string& n : s.userIrNames)
                names << QString::fromStdString(n).trimmed();
            for (const std::string& n : s.userTemplateNames)
                names << QString::fromStdString(n).trimmed();
        });
        names.remove(QString());
        return names;
    }
};

// True when `text` is not translated by design: a name from the catalogue or
// the unit's preset list, or words that are the same in both languages.
bool sameInBothLanguages(QString text, const QSet<QString>& names, const QStringList& longestFirst)
{
    text = text.trimmed();
    text.remove(QChar(0x2026));  // an elided name keeps its start
    if (text.isEmpty() || names.contains(text))
        return true;
    for (const QString& n : names)
        if (text.size() >= 3 && n.startsWith(text))
            return true;
    // A text that names a model or a parameter in its own words ("Duck Gate: ...").
    for (const QString& n : longestFirst)
        if (n.size() >= 4 && text.contains(n))
            text.remove(n);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!kSameInBothLanguages.contains(w) && !kPresetPlace.match(text).hasMatch())
            return false;
    }
    return true;
}

TEST_P(ZhTexts, EveryShownTextIsChineseOrTheSameInBothLanguages)
{
    ASSERT_TRUE(plugIn(GetParam(), {}, QStringLiteral("zh_CN")));
    VNEditorPage* page = editor().page();
    ASSERT_TRUE(page);
    const QString tag = QString::fromLatin1(GetParam()).section(' ', -1);

    QSet<QString> names = catalogueNames();
    ASSERT_FALSE(names.isEmpty()) << "the catalogue was not found (VN_SOURCE_DIR)";
    names.unite(presetNames());
    QStringList longestFirst(names.cbegin(), names.cend());
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QHash<QString, QString> zh;
    for (int i = 0; i < vnText::kZhCNCount; ++i)
        zh.insert(QString::fromUtf16(vnText::kZhCN[i].key), QString::fromUtf16(vnText::kZhCN[i].value));

    // The window as it stands, once everything moving has come to rest.
    const auto check = [&](const QString& state, int atLeast) {
        SCOPED_TRACE(state.toStdString());
        e2eWaitFor([] { return AnimationTimeline::runningCount() == 0; }, 3000);
        e2eSettle(ContextMenu::kFadeInMs + 50);
        saveShot(editor().window.get(), QStringLiteral("zh_texts_%1_%2.png").arg(tag, state));
        const QList<Shown> shown = shownTexts(editor().window.get());
        EXPECT_GT(shown.size(), atLeast) << "the walk found the window's texts";
        QStringList english;
        for (const Shown& s : shown) {
            if (sameInBothLanguages(s.text, names, longestFirst))
                continue;
            const auto entry = zh.constFind(s.text);
            if (entry != zh.constEnd() && *entry == s.text)
                continue;  // the table keeps it as it is
            english << QStringLiteral("%1: \"%2\"%3")
                           .arg(s.where, s.text,
                                entry != zh.constEnd() ? QStringLiteral(" (the table has \"%1\")").arg(*entry)
                                                       : QString());
        }
        english.removeDuplicates();
        EXPECT_TRUE(english.isEmpty()) << english.size() << " English texts in the Chinese window:\n"
                                       << english.join('\n').toStdString();
    };

    // A block selected, so the parameter area shows its knobs and notes.
    QTest::mouseClick(page->chain(), Qt::LeftButton, {}, cellOfPosition(0));
    check(QStringLiteral("page"), 60);

    // The slot menu of that block.
    RouteHost* routes = editor().routes();
    QTest::mouseClick(page->chain(), Qt::RightButton, {}, cellOfPosition(0));
    ASSERT_TRUE(e2eWaitFor([&] { return routes->routeCount() == 1; }, 3000)) << "the slot menu did not open";
    check(QStringLiteral("slot_menu"), 60);
    routes->popUntilFirst();
    ASSERT_TRUE(e2eWaitFor([&] { return routes->routeCount() == 0; }, 3000));

    // The template menu and its first group.
    EditToolBar* bar = page->toolBar();
    QTest::mouseClick(bar->templateButton(), Qt::LeftButton);
    ASSERT_TRUE(e2eWaitFor([&] { return bar->openMenu() != nullptr; }, 3000)) << "the template menu did not open";
    check(QStringLiteral("template_menu"), 60);
    const QList<TemplateGroupRow*> groups = bar->openMenu()->findChildren<TemplateGroupRow*>();
    ASSERT_FALSE(groups.isEmpty());
    QTest::mouseClick(groups.front(), Qt::LeftButton);
    ASSERT_TRUE(e2eWaitFor([&] { return bar->openSubmenu() != nullptr; }, 3000)) << "no template group opened";
    check(QStringLiteral("template_group"), 60);
    routes->popUntilFirst();
}

INSTANTIATE_TEST_SUITE_P(Units, ZhTexts,
                         ::testing::Values("Corvane II Stage", "Corvane II Stomp", "Corvane II MIDI"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).section(' ', -1).toStdString();
                         });

}  // namespace

int main(int argc, char** argv)
{
    return runEditorE2E(argc, argv, "kx264-editor-zh-texts", socketPath());
}
