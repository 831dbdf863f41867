// Every toast call site of the application, read from the sources: a notice
// whose text says something failed must wear the error look, never the tick of
// the success or ok kinds. New call sites are covered as they are written.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "dialog/Toast.h"

namespace {

// Tick covers the success and ok kinds. Either means the source text does not settle the kind, and
// such a call is checked as strictly as a Tick.
enum class Look { Tick, Hint, Error, Either };

// One call found in the sources. The file is relative to the source root, which textsOf needs to
// open it again, and the argument is raw source text, not an evaluated value.
struct Site {
    QString file;
    int line = 0;
    Look look = Look::Tick;
    QString argument;
};

QString sourceDir()
{
    // Without the variable the scan starts at the working directory, so the test must then be run
    // from the source root.
    const QByteArray dir = qgetenv("VN_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(dir);
}

// The text between the '(' at open and its matching ')', string literals skipped over.
QString argumentAt(const QString& text, qsizetype open)
{
    // The character at open is itself a '(', so depth becomes 1 on the first step and returns to 0
    // at its partner. For ("a)", f(x)) the result is "a)", f(x), because the parenthesis inside
    // the literal is not counted.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            // Skips the escaped character, so \" inside a literal does not end it.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return text.mid(open + 1, i - open - 1);
    }
    // No matching parenthesis before the end of the text gives an empty argument.
    return {};
}

// Decides by the function name where that fixes the look, and otherwise by the kinds named in the
// argument.
Look lookOfCall(const QString& callee, const QString& argument)
{
    if (callee == QLatin1String("showErrorToast"))
        return Look::Error;
    if (callee == QLatin1String("showHintToast"))
        return Look::Hint;
    // "showToast@ExToast" is a key built by toastSites. Both classes have a showToast, and only
    // the ExToast one is a tick without a kind in its argument.
    if (callee == QLatin1String("showSuccessToast") || callee == QLatin1String("showToast@ExToast"))
        return Look::Tick;
    // Toast::showToast(text, kind): the kind is spelled in the argument.
    const bool tick = argument.contains(QLatin1String("ToastMessageType::ok")) ||
                      argument.contains(QLatin1String("ToastMessageType::success"));
    const bool other = argument.contains(QLatin1String("ToastMessageType::error")) ||
                       argument.contains(QLatin1String("ToastMessageType::hint"));
    // Both sorts appear when the kind is picked by a condition, as in failed ? error : ok, so the
    // look depends on run time.
    if (tick && other)
        return Look::Either;
    // With no kind spelled out, for example when it is held in a variable, the answer is Either. A
    // hint passed to Toast::showToast counts as Error here, which is enough to tell it from a
    // tick.
    return tick ? Look::Tick : (other ? Look::Error : Look::Either);
}

// Every call of a toast, and of a file's own one-line wrapper around one.
std::vector<Site> toastSites()
{
    std::vector<Site> sites;
    // The lookbehind keeps a bare Toast:: from matching inside ExToast:: or behind another
    // qualifier. The match ends on the opening parenthesis, which is why capturedEnd() - 1 is
    // handed to argumentAt.
    static const QRegularExpression call(QStringLiteral(R"re((\bExToast::|(?<![\w:])Toast::)(show\w*Toast)\s*\()re"));
    // Matches from void to the parenthesis of the inner ExToast call, so that call starts inside
    // the matched range. The inWrapper test below depends on this.
    static const QRegularExpression wrapper(
        QStringLiteral(R"re(void\s+(\w+)\s*\(\s*const QString&\s*\w+\s*\)\s*\{\s*ExToast::(show\w*Toast)\s*\()re"));
    const QString root = sourceDir();
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        // These prefixes are tested against the path relative to the root, so "build" also leaves
        // out folders such as build-debug.
        if (rel.startsWith(QLatin1String("build")) || rel.contains(QLatin1String("/tests/")) ||
            rel.endsWith(QLatin1String("_test.cpp")) || rel.startsWith(QLatin1String("dialog/Toast.")) ||
            rel.startsWith(QLatin1String("native/")) || rel.startsWith(QLatin1String("virtual_unit/")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        auto lineOf = [&](qsizetype at) { return int(text.left(at).count(QLatin1Char('\n'))) + 1; };
        // Kept per file: a wrapper is looked for only in the file that defines it, so equal names
        // in two files do not mix.
        QMap<QString, QString> wrappers;  // name -> callee
        for (auto m = wrapper.globalMatch(text); m.hasNext();) {
            const auto w = m.next();
            wrappers.insert(w.captured(1), w.captured(2));
        }
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const auto c = m.next();
            // The wrappers' own bodies pass a parameter on; their callers are read below.
            const qsizetype open = c.capturedEnd() - 1;
            const QString arg = argumentAt(text, open);
            bool inWrapper = false;
            for (auto w = wrapper.globalMatch(text); w.hasNext();) {
                const auto wm = w.next();
                // The call belongs to a wrapper if its start lies in the half-open range of that
                // wrapper's match.
                inWrapper = inWrapper || (c.capturedStart() >= wm.capturedStart() && c.capturedStart() < wm.capturedEnd());
            }
            if (inWrapper)
                continue;
            QString callee = c.captured(2);
            if (callee == QLatin1String("showToast") && c.captured(1).startsWith(QLatin1String("ExToast")))
                callee = QStringLiteral("showToast@ExToast");
            sites.push_back({rel, lineOf(c.capturedStart()), lookOfCall(callee, arg), arg});
        }
        for (auto w = wrappers.cbegin(); w != wrappers.cend(); ++w) {
            const QString callee = w.value() == QLatin1String("showToast") ? QStringLiteral("showToast@ExToast") : w.value();
            // A name after a word character, ':', '.' or '>' is part of a longer name, a qualified
            // call or a member call, and is not taken for the wrapper.
            const QRegularExpression use(QStringLiteral(R"re((?<![\w:.>])%1\s*\()re").arg(w.key()));
            for (auto m = use.globalMatch(text); m.hasNext();) {
                const auto u = m.next();
                const qsizetype before = u.capturedStart();
                // The five characters before the name are "void " in a definition. qMax keeps the
                // start from going negative when the name stands near the top of the file.
                if (text.mid(qMax<qsizetype>(0, before - 5), 5).contains(QLatin1String("void ")))
                    continue;  // the definition
                // The look comes from the wrapped callee, but the argument comes from the caller,
                // since the failure text is written there.
                sites.push_back({rel, lineOf(before), lookOfCall(callee, QString()), argumentAt(text, u.capturedEnd() - 1)});
            }
        }
    }
    return sites;
}

// The texts of the argument: its literals, and the literals its k-constants stand for.
QStringList textsOf(const Site& s)
{
    QStringList out;
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    for (auto m = literal.globalMatch(s.argument); m.hasNext();)
        out << m.next().captured(1);
    static const QRegularExpression constant(QStringLiteral(R"re(\bk[A-Z]\w*)re"));
    QFile f(sourceDir() + QLatin1Char('/') + s.file);
    // If the file cannot be opened the text is empty: constants then resolve to nothing, while the
    // literals already collected are still returned.
    const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    for (auto m = constant.globalMatch(s.argument); m.hasNext();) {
        const QString name = m.next().captured(0);
        // Accepts both kName = "text" and kName = QStringLiteral("text"). Only a definition in the
        // same file is found; for others, namesFailure can still judge the constant by its name.
        const QRegularExpression def(QStringLiteral(R"re(%1\s*=\s*(?:QStringLiteral\s*\()?\s*"((?:[^"\\]|\\.)*)")re").arg(name));
        const auto d = def.match(text);
        if (d.hasMatch())
            out << d.captured(1);
    }
    return out;
}

bool saysFailure(const QString& text)
{
    // The two raw literals are joined into one pattern, so the '|' that ends the first is needed:
    // without it "wrong" and "invalid" would fuse into one word.
    static const QRegularExpression words(
        QStringLiteral(R"re(error|fail|time ?out|not compatible|check the file|cannot|can't|could not|unable|wrong|)re"
                       R"re(invalid|damaged|incomplete|too large|not a firmware|refus|not connected)re"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(text).hasMatch();
}

// Names in the argument that stand for failure texts (refusalText(...), kTimeout, ...).
bool namesFailure(const QString& argument)
{
    static const QRegularExpression names(QStringLiteral(R"re(\b\w*(fail|error|timeout|refus|incompatible|wrong)\w*\b)re"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString code = argument;
    // Literals are removed first, so that words inside a message are judged by saysFailure alone
    // and only identifiers remain here.
    code.remove(QRegularExpression(QStringLiteral(R"re("(?:[^"\\]|\\.)*")re")));
    return names.match(code).hasMatch();
}

TEST(ToastLooks, TheScanFindsTheKnownCallSites)
{
    const auto sites = toastSites();
    auto found = [&](const char* file, Look look, const char* text) {
        for (const Site& s : sites)
            if (s.file == QLatin1String(file) && s.look == look &&
                (textsOf(s).contains(QLatin1String(text)) || s.argument.contains(QLatin1String(text))))
                return true;
        return false;
    };
    // A scan that read nothing would let the offender test pass with an empty list, so this floor
    // and the known sites below prove that it really finds calls.
    EXPECT_GT(sites.size(), 25u);
    EXPECT_TRUE(found("Views/Global/HelpWidget.cpp", Look::Tick, "Copy Success"));
    EXPECT_TRUE(found("Views/Global/DeviceLogExport.cpp", Look::Error, "Export error. "));
    EXPECT_TRUE(found("Views/Editor/presetlist/VNPresetList_operations.cpp", Look::Tick, "Rename Success"));
    EXPECT_TRUE(found("Views/Editor/presetlist/VNPresetList_operations.cpp", Look::Error,
                      "Data transfer timeout. Please try again."));
    EXPECT_TRUE(found("Views/Global/Firmware/FirmwareUpWidget.cpp", Look::Error,
                      "Data transfer timeout. Please try again."));
}

TEST(ToastLooks, TheClassifierTellsFailuresApart)
{
    for (const char* t : {"Rename Error", "Data transfer timeout. Please try again.",
                          "The firmware file is not compatible with your device. ",
                          "Please check the file you want to update and try again. ", "Firmware update failed.",
                          "Connection Timeout", "Export error. "})
        EXPECT_TRUE(saysFailure(QString::fromUtf8(t))) << t;
    for (const char* t : {"Copy Success", "Paste Success", "Export finished. ", "Import finished. ", "Finished",
                          "Firmware update complete. The unit now runs %1."})
        EXPECT_FALSE(saysFailure(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(namesFailure(QStringLiteral("vnTr(FirmwareImageCheck::refusalText(refusal))re")));
    EXPECT_TRUE(namesFailure(QStringLiteral("vnTr(kTimeout)re")));
    EXPECT_FALSE(namesFailure(QStringLiteral("vnTr(QStringLiteral(\"Copy Success\"))re")));
}

TEST(ToastLooks, NoFailureTextWearsTheSuccessLook)
{
    QStringList offenders;
    for (const Site& s : toastSites()) {
        // Error and Hint calls may carry failure texts. Either stays in the check because it might
        // show a tick.
        if (s.look != Look::Tick && s.look != Look::Either)
            continue;
        bool failure = namesFailure(s.argument);
        for (const QString& t : textsOf(s))
            failure = failure || saysFailure(t);
        // simplified() folds an argument spread over several source lines into one, giving one
        // report line per offender.
        if (failure)
            offenders << QStringLiteral("%1:%2: %3").arg(s.file).arg(s.line).arg(s.argument.simplified());
    }
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(QLatin1Char('\n')).toStdString();
}

TEST(ToastLooks, EachKindHasItsOwnIcon)
{
    EXPECT_EQ(Toast::iconFor(ToastMessageType::success), QStringLiteral("assets/image/note_icon_save ok.png"));
    EXPECT_EQ(Toast::iconFor(ToastMessageType::ok), QStringLiteral("assets/image/note_icon_ok.png"));
    EXPECT_EQ(Toast::iconFor(ToastMessageType::error), QStringLiteral("assets/image/note_icon_warning.png"));
    EXPECT_NE(Toast::iconFor(ToastMessageType::error), Toast::iconFor(ToastMessageType::ok));
}

}  // namespace
