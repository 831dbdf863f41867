// The editor as a user starts it from a terminal: the real program, connected
// to a simulated unit, through the whole start-up chain. Its debug lines (one
// or more per message) stay off unless QT_LOGGING_RULES asks for them.

#include "model/preset/testing/UnitProcessRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using presettest::binDir;
using presettest::pump;

namespace {

struct EditorRun
{
    QStringList lines;         // everything the editor printed, stdout and stderr
    int requests = 0;          // requests the unit answered
    bool presetLoaded = false; // the chain asked for the current preset's data
};

// Texts of lines written once per message, by the editor and by the library.
const QStringList kPerMessageTexts = {QStringLiteral("analysisData\uFF1A"), QStringLiteral("onIncoming"),
                                      QStringLiteral("incoming: "), QStringLiteral("Current timestamp"),
                                      QStringLiteral("[FSM]"), QStringLiteral("VNDeviceStateChangeEvent")};

int countRequests(const QString &record, bool *presetAsked = nullptr)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = f.readAll();
    if (presetAsked)
        *presetAsked = all.contains("\"address\":\"0x01000000\",\"kind\":\"request\"");
    return int(all.count("\"kind\":\"request\""));
}

// Starts the unit and the editor, waits until the start-up chain has loaded
// the preset and the scene and nothing more is asked, then ends the editor.
EditorRun startEditor(const QString &loggingRules)
{
    EditorRun run;
    QTemporaryDir dir;
    const QString socket = dir.filePath("unit.sock");
    const QString record = dir.filePath("record.jsonl");
    QProcess unit;
    if (!presettest::startUnitProcess(unit, socket, {"--variant", "Corvane II Stage", "--record", record}))
        return run;

    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_LOGGING_RULES");
    env.remove("QT_LOGGING_CONF");
    env.remove("VNUSBTOOLS_CONSOLE");
    if (!loggingRules.isEmpty())
        env.insert("QT_LOGGING_RULES", loggingRules);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VNUSBTOOLS_LOOPBACK", socket);
    env.insert("KX264_SETTINGS_DIR", dir.filePath("settings"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::MergedChannels);
    editor.start(binDir() + "/kx264", {});
    if (!editor.waitForStarted(5000)) {
        presettest::stopUnitProcess(unit);
        return run;
    }
    // The chain has run once the preset was asked for and the editor has
    // asked nothing more for a while.
    int last = -1;
    QDeadlineTimer quiet(800);
    pump([&] {
        const int now = countRequests(record, &run.presetLoaded);
        if (now != last) {
            last = now;
            quiet.setRemainingTime(800);
        }
        return run.presetLoaded && quiet.hasExpired();
    }, 20000);
    editor.terminate();
    if (!editor.waitForFinished(3000))
        editor.kill();
    editor.waitForFinished(1000);
    presettest::stopUnitProcess(unit);
    for (const QByteArray &line : editor.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            run.lines << QString::fromUtf8(line);
    }
    run.requests = last;
    return run;
}

int perMessageLines(const EditorRun &run)
{
    int n = 0;
    for (const QString &line : run.lines) {
        for (const QString &text : kPerMessageTexts) {
            if (line.contains(text)) {
                ++n;
                break;
            }
        }
    }
    return n;
}

} // namespace

TEST(UiQuietStart, TheEditorPrintsNoLinePerMessageUnlessLoggingRulesAskForThem)
{
    if (!QFile::exists(binDir() + "/kx264") || !presettest::unitBinariesPresent())
        FAIL() << "needs kx264, vn-virtual-unit and libVNUSBTools.so in \"" << binDir().toStdString()
                      << "\": set VN_TEST_BIN_DIR to the build's bin/ folder and VN_SOURCE_DIR to the source tree, as ctest does";

    const EditorRun quiet = startEditor({});
    ASSERT_TRUE(quiet.presetLoaded) << "the start-up chain did not run";
    EXPECT_EQ(perMessageLines(quiet), 0) << quiet.lines.join('\n').toStdString();
    // Whatever else a platform prints at start-up, it is not a line per message.
    EXPECT_LT(quiet.lines.size(), quiet.requests) << quiet.lines.join('\n').toStdString();

    // The same lines, texts unchanged, on request.
    const EditorRun verbose = startEditor(QStringLiteral("kx264.*.debug=true"));
    ASSERT_TRUE(verbose.presetLoaded) << "the start-up chain did not run";
    EXPECT_GE(perMessageLines(verbose), verbose.requests) << verbose.lines.join('\n').toStdString();
    const auto has = [&](const QString &text) {
        return std::any_of(verbose.lines.cbegin(), verbose.lines.cend(),
                           [&](const QString &l) { return l.contains(text); });
    };
    EXPECT_TRUE(has(QStringLiteral("analysisData\uFF1A1000000"))) << "the dispatcher's line for the preset";
    EXPECT_TRUE(has(QStringLiteral("Current timestamp: "))) << "the library's own line";

    // One category alone: the dispatcher's lines, not the library's.
    const EditorRun model = startEditor(QStringLiteral("kx264.model.debug=true"));
    ASSERT_TRUE(model.presetLoaded);
    const auto modelHas = [&](const QString &text) {
        return std::any_of(model.lines.cbegin(), model.lines.cend(),
                           [&](const QString &l) { return l.contains(text); });
    };
    EXPECT_TRUE(modelHas(QStringLiteral("analysisData\uFF1A")));
    EXPECT_FALSE(modelHas(QStringLiteral("onIncoming")));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
