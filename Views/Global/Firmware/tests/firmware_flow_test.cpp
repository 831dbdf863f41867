/*
 * Drives the update check end to end against a local HTTP server and checks three results: the
 * outcome the flow reports, the update flags it raises and what its buttons show. A test routes a
 * canned answer under the request target the version service builds itself, starts a check, and
 * spins the event loop until the outcome signal arrives. The flow and the flags are process-wide
 * singletons, so each fixture test first restores the time limit, the host and the flags. The
 * version comparison is also tested on its own, with no server. The program supplies its own main
 * because the widgets need a QApplication.
 */
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "Views/Global/widgets/SettingsRows.h"
#include "model/global/GlobalDataStruct.h"
#include "net/tests/LocalHttpServer.h"
#include "res/AppPreferences.h"
#include "res/testing/PrivatePreferences.h"
#include "res/vn_functions.h"
#include "usb_tools/testing/LinkWait.h"

namespace {

using Kind = UpdateCheckFlow::Kind;
using Outcome = UpdateCheckFlow::Outcome;

// Serves both as the routed device and as the one passed to start(). The two have to agree, or the
// request finds no route and the check ends in CouldNotCheck.
const QString kStage = QStringLiteral("Corvane II Stage");

// Drops scheme and host from the service's own check URL, which leaves the path and query that a
// request line carries. The encoded form is needed because the server matches raw bytes, and
// building it from checkUrlFor() keeps the routes in step with the service.
QByteArray targetFor(const QString& device)
{
    return VersionCheckService::checkUrlFor(device).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

// GoogleTest builds a new fixture for each test, so every test gets its own server and request
// count. The flow and the flags do carry over from test to test, which is why SetUp resets them.
class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        vn_functions::setUpdateServiceHost(server.base());
        // The check's own time limit only ends a real hang; the tests of a
        // server that never answers shorten it (expireQuickly).
        UpdateCheckFlow::instance().setTimeoutMs(VersionCheckService::kDefaultTimeoutMs);
        resetFlags();
    }
    // The server member is destroyed after TearDown, so the host is cleared here and does not keep
    // pointing at a server that is gone.
    void TearDown() override { vn_functions::setUpdateServiceHost(QString()); }
    // Sets a 300 ms limit for servers that never finish. Passing false puts the default back,
    // which lets a table loop choose the limit case by case.
    static void expireQuickly(bool on = true)
    {
        UpdateCheckFlow::instance().setTimeoutMs(on ? 300 : VersionCheckService::kDefaultTimeoutMs);
    }
    // A check raises these flags but does not lower them when it finds nothing newer, so cases
    // that share a test must lower them in between.
    static void resetFlags()
    {
        auto& g = GlobalDataStruct::sharedInstance();
        g.softwareUpdateAvailable = false;
        g.firmwareUpdateAvailable = false;
    }
    // Replaces all routes with a single one, so an answer left from the case before cannot be
    // served by mistake.
    void answer(const QByteArray& body, int status = 200, const QString& device = kStage)
    {
        LocalHttpServer::Response r;
        r.status = status;
        r.body = body;
        server.clear();
        server.route(targetFor(device), r);
    }
    // Runs one check to its dialog and returns what it ended in.
    std::optional<Outcome> run(Kind kind, const QString& firmware, const QString& device = kStage)
    {
        // The result stays empty if start() refuses or if no outcome comes within 30 seconds, and
        // an empty optional equals no Outcome, so the caller's EXPECT_EQ fails in both cases. It
        // is declared before the probe so that the probe, and with it the connection that writes
        // here, is destroyed first.
        std::optional<Outcome> got;
        QObject probe;
        // Connected before start(), so an outcome emitted during that call is caught as well.
        QObject::connect(&UpdateCheckFlow::instance(), &UpdateCheckFlow::outcome, &probe,
                         [&got](Outcome o) { got = o; });
        if (!UpdateCheckFlow::instance().start(kind, device, firmware))
            return std::nullopt;
        (void)linkWaitFor([&] { return got.has_value(); }, 30000);
        return got;
    }
    LocalHttpServer server;
};

// Builds the service's JSON from pairs of editor version and firmware version. One pair {"1.0.3",
// "1.0.5"} gives {"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.5"}]}, and an empty list
// gives "data":[]. Texts are inserted unescaped, so they must not hold quotes or backslashes. A
// firmware text may itself be a comma-separated list.
QByteArray entries(std::initializer_list<std::pair<const char*, const char*>> list)
{
    QByteArray out = R"({"code":200,"data":[)";
    bool first = true;
    for (const auto& [v, f] : list) {
        out += (first ? "" : ",") + QByteArray(R"({"version":")") + v + R"(","fmwr_ver":")" + f + R"("})";
        first = false;
    }
    return out + "]}";
}

TEST_F(UpdateFlow, VersionTableForBothKinds)
{
    // The editor rows depend on the running editor's own version: 1.0.3 must count as equal and
    // 1.0.4 as newer, so a version bump means new numbers here. Both flags are checked whichever
    // kind asked: in the last row an editor check ends in Latest, yet 1.0.6 against the unit's
    // 1.0.5 still raises the firmware flag.
    struct Case {
        const char* name;
        Kind kind;
        QString firmware;
        QByteArray body;
        Outcome want;
        bool softwareFlag, firmwareFlag;
    } cases[] = {
        {"empty data", Kind::Editor, "V1.0.5", R"({"code":200,"data":[]})", Outcome::Latest, false, false},
        {"empty data, firmware", Kind::Firmware, "V1.0.5", R"({"code":200,"data":[]})", Outcome::Latest, false, false},
        {"JSON code 500", Kind::Firmware, "V1.0.5", R"({"code":500,"data":[{"version":"9.0.0","fmwr_ver":"9.0.0"}]})",
         Outcome::Latest, false, false},
        {"editor equal", Kind::Editor, "V1.0.5", entries({{"1.0.3", "1.0.5"}}), Outcome::Latest, false, false},
        {"editor 1.0.10", Kind::Editor, "V1.0.5", entries({{"1.0.10", "1.0.5"}}), Outcome::Offer, true, false},
        {"editor V1.0.4", Kind::Editor, "V1.0.5", entries({{"V1.0.4", "1.0.5"}}), Outcome::Offer, true, false},
        {"unit 1.0.4,1.0.5", Kind::Firmware, "V1.0.5", entries({{"1.0.3", "1.0.4,1.0.5"}}), Outcome::Latest, false, false},
        {"unit 1.0.5,1.0.6", Kind::Firmware, "V1.0.5", entries({{"1.0.3", "1.0.5,1.0.6"}}), Outcome::Offer, false, true},
        {"B1.0.7 as 1.0.7", Kind::Firmware, "B1.0.7", entries({{"1.0.3", "1.0.7"}}), Outcome::Latest, false, false},
        {"B1.0.7 older", Kind::Firmware, "B1.0.7", entries({{"1.0.3", "1.0.8"}}), Outcome::Offer, false, true},
        {"editor kind, newer firmware only", Kind::Editor, "V1.0.5", entries({{"1.0.3", "1.0.6"}}), Outcome::Latest,
         false, true},
    };
    for (const Case& c : cases) {
        resetFlags();
        answer(c.body);
        EXPECT_EQ(run(c.kind, c.firmware), c.want) << c.name;
        const auto& g = GlobalDataStruct::sharedInstance();
        EXPECT_EQ(g.softwareUpdateAvailable, c.softwareFlag) << c.name;
        EXPECT_EQ(g.firmwareUpdateAvailable, c.firmwareFlag) << c.name;
    }
    // A flag raised earlier stays when a later check finds nothing newer, or fails.
    resetFlags();
    answer(entries({{"1.0.3", "1.0.6"}}));
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::Offer);
    // The flags are deliberately not reset between these three checks, so the final expectation
    // sees the flag that 1.0.6 raised in the first one.
    answer(entries({}));
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::Latest);
    answer("nonsense");
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck);
    EXPECT_TRUE(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable);
}

TEST_F(UpdateFlow, HostileAnswersCouldNotCheckAndSetNothing)
{
    // Far newer than both installed versions, so a bad answer that was accepted anyway would show
    // up as an Offer or a raised flag.
    const QByteArray newer = entries({{"9.9.9", "9.9.9"}});
    struct Case {
        const char* name;
        // The rows fill this struct by position, so reordering the fields of Response can change
        // what a case sends. The 2 MB row is valid JSON with an empty list, which would end in
        // Latest at a normal size, so CouldNotCheck there comes from the size alone.
        LocalHttpServer::Response r;
    } cases[] = {
        {"not JSON", {200, "<html>hello</html>", "text/html", true, -1, false, {}}},
        {"2 MB body", {200, "{\"code\":200,\"data\":[" + QByteArray(2 * 1024 * 1024, ' ') + "]}", "application/json", true, -1, false, {}}},
        {"data missing", {200, R"({"code":200})", "application/json", true, -1, false, {}}},
        {"data not a list", {200, R"({"code":200,"data":{"version":"9.9.9"}})", "application/json", true, -1, false, {}}},
        {"version a number", {200, R"({"code":200,"data":[{"version":9,"fmwr_ver":"9.9.9"}]})", "application/json", true, -1, false, {}}},
        {"HTTP 500 holding a good answer", {500, newer, "application/json", true, -1, false, {}}},
        {"stall", {200, newer, "application/json", true, -1, true, {}}},
        {"redirect to plain http elsewhere", {302, {}, "text/html", true, -1, false, "http://192.0.2.1/x"}},
        {"truncated body", {200, newer, "application/json", true, 10, false, {}}},
    };
    for (const Case& c : cases) {
        resetFlags();
        server.clear();
        server.route(targetFor(kStage), c.r);
        // Shortens the limit for the stalled case alone. A timeout ends in CouldNotCheck too, so a
        // short limit elsewhere could let a case pass for the wrong reason.
        expireQuickly(c.r.stall);
        EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck) << c.name;
        EXPECT_FALSE(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable) << c.name;
        EXPECT_FALSE(GlobalDataStruct::sharedInstance().softwareUpdateAvailable) << c.name;
    }
    // An HTML 404 (nothing routed), no host, an unknown unit, no unit version.
    server.clear();
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck) << "404";
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5"), QStringLiteral("Other Unit")), Outcome::CouldNotCheck);
    // A good answer is routed first, so the missing unit version is the one thing left that can
    // make the next check fail.
    answer(newer);
    EXPECT_EQ(run(Kind::Firmware, QString()), Outcome::CouldNotCheck) << "no unit version";
    vn_functions::setUpdateServiceHost(QString());
    // Taken before the check so that the comparison below shows no request went out without a
    // host.
    const int before = server.requests;
    // No host is not the network's fault: the check says it is not set up.
    EXPECT_EQ(run(Kind::Editor, QStringLiteral("V1.0.5")), Outcome::NotSetUp) << "no host";
    EXPECT_EQ(server.requests, before);
    EXPECT_FALSE(GlobalDataStruct::sharedInstance().firmwareUpdateAvailable);
}

TEST_F(UpdateFlow, ASecondCheckWhileOneRunsDoesNothing)
{
    LocalHttpServer::Response slow;
    slow.body = entries({});
    slow.stall = true;
    server.route(targetFor(kStage), slow);
    // The stalled answer keeps the first check running while the second is tried, and the short
    // limit then ends it.
    expireQuickly();
    int outcomes = 0;
    QObject probe;
    QObject::connect(&UpdateCheckFlow::instance(), &UpdateCheckFlow::outcome, &probe, [&] { ++outcomes; });
    ASSERT_TRUE(UpdateCheckFlow::instance().start(Kind::Firmware, kStage, QStringLiteral("V1.0.5")));
    EXPECT_TRUE(UpdateCheckFlow::instance().isRunning());
    // Asks for the other kind on purpose: one running check blocks both kinds.
    EXPECT_FALSE(UpdateCheckFlow::instance().start(Kind::Editor, kStage, QStringLiteral("V1.0.5")));
    (void)linkWaitFor([&] { return outcomes > 0; }, 5000);
    // Gives a stray second outcome time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(outcomes, 1);
    EXPECT_EQ(server.requests, 1);
}

}  // namespace

// The result is 1 when the first text is newer, -1 when it is older, 0 when equal, and empty when
// either text is not a version. Missing parts count as zero, so 1.0 equals 1.0.0 while 1.0.3 is
// older than 1.0.3.1. A letter is accepted in front of the whole text, as in V1.0.4, but not
// before a later part.
TEST(VersionOrder, DecimalPartsOfAnyLengthAndNothingElse)
{
    const struct {
        const char* a;
        const char* b;
        std::optional<int> want;
    } cases[] = {
        {"V1.0.4", "1.0.3", 1},
        {"1.0", "1.0.0", 0},
        {"1.0", "1.0.1", -1},
        {"B1.0.7", "1.0.7", 0},
        {"1.0.10", "1.0.9", 1},
        {"1.0.3", "1.0.3.1", -1},
        {"1.0.03", "1.0.3", 0},
        // Longer than 64 bits: still a number, compared by its digits.
        {"99999999999999999999", "1", 1},
        {"1.99999999999999999999", "1.99999999999999999998", 1},
        {"1.0.3", "1.0.3.00000000000000000000000", 0},
        {"1.0.3", "1.0.3.000000000000000000000001", -1},
        // Not a decimal number: the comparison stops, whatever came before.
        {"1.0.3", "2.0-", std::nullopt},
        {"1.0.3", "2.0.0a", std::nullopt},
        {"1.0.3", "x.y.z", std::nullopt},
        {"1.0.3", "", std::nullopt},
        {"1.0.3", "1..3", std::nullopt},
        {"1.0.3", "1.0.3.", std::nullopt},
        {"1.0.3", "-1.0.3", std::nullopt},
        {"1.0.3", "+2.0.0", std::nullopt},
        {"1.0.3", " 2.0.0", std::nullopt},
        {"1.0.3", "1.0.V4", std::nullopt},
        {"1.0.3", "2.０.0", std::nullopt},  // a full-width digit
    };
    for (const auto& c : cases) {
        // Decoding as UTF-8 keeps the full-width digit a single character. Unicode classes it as a
        // decimal digit, so that row shows that ASCII digits are required.
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(VersionCheckService::compareVersions(a, b), c.want) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, 1 becoming -1, and a text that does not
        // compare must give an empty result from either side.
        const std::optional<int> back = VersionCheckService::compareVersions(b, a);
        EXPECT_EQ(back, c.want ? std::optional<int>(-*c.want) : std::nullopt) << c.b << " vs " << c.a;
    }
}

// The rows pin down the scan order: editor versions are compared before firmware versions. With
// {1.0.0, 1.0.6} and {junk, 1.0.9}, the scan stops at junk, so even the 1.0.6 of the first entry
// raises no flag. An offer of the asked kind found before the stop stands; without one the check
// ends in CouldNotCheck, not Latest.
TEST_F(UpdateFlow, AVersionTextThatDoesNotCompareStopsTheScan)
{
    struct Case {
        const char* name;
        Kind kind;
        QByteArray body;
        Outcome want;
        bool softwareFlag, firmwareFlag;
    } cases[] = {
        {"2.0- is not newer", Kind::Editor, entries({{"2.0-", "1.0.0"}}), Outcome::CouldNotCheck, false, false},
        {"stops before a later newer entry", Kind::Editor, entries({{"1.0.3x", "1.0.0"}, {"1.0.9", "1.0.0"}}),
         Outcome::CouldNotCheck, false, false},
        {"what came before stays", Kind::Editor, entries({{"1.0.4", "1.0.x"}}), Outcome::Offer, true, false},
        {"the firmware scan never ran", Kind::Firmware, entries({{"1.0.4", "1.0.x"}}), Outcome::CouldNotCheck, true,
         false},
        {"the editor scan stopped first", Kind::Firmware, entries({{"1.0.0", "1.0.6"}, {"junk", "1.0.9"}}),
         Outcome::CouldNotCheck, false, false},
        {"firmware found before the stop", Kind::Firmware, entries({{"1.0.0", "1.0.6"}, {"1.0.0", "1.0.7,bad"}}),
         Outcome::Offer, false, true},
        {"a very long number is newer", Kind::Editor, entries({{"99999999999999999999", "1.0.0"}}), Outcome::Offer,
         true, false},
    };
    for (const Case& c : cases) {
        resetFlags();
        answer(c.body);
        EXPECT_EQ(run(c.kind, QStringLiteral("V1.0.5")), c.want) << c.name;
        const auto& g = GlobalDataStruct::sharedInstance();
        EXPECT_EQ(g.softwareUpdateAvailable, c.softwareFlag) << c.name;
        EXPECT_EQ(g.firmwareUpdateAvailable, c.firmwareFlag) << c.name;
    }
}

TEST_F(UpdateFlow, RedirectsOfOneToFiveHopsAreFollowedAndCompressedAnswersRefused)
{
    const QByteArray target = targetFor(kStage);
    // Builds the redirects backwards from /answer. For two hops, the target leads to /hop/1 and
    // that to /answer; for one hop the target leads straight to /answer.
    auto chain = [&](int hops) {
        server.clear();
        LocalHttpServer::Response newer;
        newer.body = entries({{"1.0.3", "1.0.6"}});
        server.route("/answer", newer);
        for (int n = 1; n <= hops; ++n) {
            LocalHttpServer::Response hop;
            // Alternates the two redirect codes: odd hops send 302 and even hops 301, so longer
            // chains exercise both.
            hop.status = 301 + (n % 2);
            hop.location = n == 1 ? QByteArray("/answer") : "/hop/" + QByteArray::number(n - 1);
            server.route(n == hops ? target : "/hop/" + QByteArray::number(n), hop);
        }
    };
    for (int hops : {1, 2, 5}) {
        chain(hops);
        EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::Offer) << hops << " hops";
    }
    chain(6);
    // Zeroed after the earlier runs so that only this chain is counted. The target and /hop/5 down
    // to /hop/1 make six requests; the sixth redirect is not followed, so /answer is never asked
    // for.
    server.requests = 0;
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck) << "6 hops";
    EXPECT_EQ(server.requests, 6);

    LocalHttpServer::Response gzip;
    gzip.body = QByteArray::fromHex("1f8b0800000000000003");
    gzip.extraHead = "Content-Encoding: gzip\r\n";
    server.clear();
    server.route(target, gzip);
    resetFlags();
    EXPECT_EQ(run(Kind::Firmware, QStringLiteral("V1.0.5")), Outcome::CouldNotCheck);
    // The request asks for an uncompressed answer, and one labelled gzip is still refused.
    // Lower-casing the request makes the match independent of header case.
    EXPECT_TRUE(server.lastRequest.toLower().contains("accept-encoding: identity\r\n"));
}

TEST_F(UpdateFlow, TheButtonSaysNotSetUpOrCheckingAndTheResultWaitsForItsPage)
{
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    const QString check = QStringLiteral("Check Update");
    // No service set: the button says so, in the table's words, and does nothing.
    vn_functions::setUpdateServiceHost(QString());
    {
        // The host is cleared before binding because the text is checked right after bindButton().
        // The button dies at the end of this block while the flow lives on.
        OutlineButton off(check, Qt::white, QColor(), 15);
        flow.bindButton(&off, Kind::Firmware);
        EXPECT_EQ(off.text(), QStringLiteral("Update check not set up"));
        EXPECT_EQ(flow.buttonLook(Kind::Editor).enabled, false);
    }
    vn_functions::setUpdateServiceHost(server.base());

    LocalHttpServer::Response slow;
    slow.body = entries({});
    slow.silent = true;
    server.route(targetFor(kStage), slow);
    expireQuickly();
    QWidget page;
    // The page owns this button, so hiding the page hides it too. The editor button below has no
    // parent and is destroyed with the test's scope.
    auto* firmwareButton = new OutlineButton(check, Qt::white, QColor(), 15, &page);
    flow.bindButton(firmwareButton, Kind::Firmware);
    OutlineButton editorButton(check, Qt::white, QColor(), 15);
    flow.bindButton(&editorButton, Kind::Editor);
    page.show();
    EXPECT_EQ(firmwareButton->text(), check);
    std::vector<Outcome> outcomes;
    QObject probe;
    QObject::connect(&flow, &UpdateCheckFlow::outcome, &probe, [&](Outcome o) { outcomes.push_back(o); });
    ASSERT_TRUE(flow.start(Kind::Firmware, kStage, QStringLiteral("V1.0.5")));
    // Busy while the check runs: the asking button says it checks, the other cannot start one.
    EXPECT_EQ(firmwareButton->text(), UpdateCheckFlow::checkingText());
    EXPECT_FALSE(flow.buttonLook(Kind::Firmware).enabled);
    EXPECT_EQ(editorButton.text(), check);
    EXPECT_FALSE(flow.buttonLook(Kind::Editor).enabled);
    // The user moves to another page before the answer: the result is not shown there.
    page.hide();
    // Waits for the flow to stop, not for an outcome, because the signal is held back while the
    // asking page is hidden.
    ASSERT_TRUE(linkWaitFor([&] { return !flow.isRunning(); }, 10000));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(flow.hasPendingOutcome(Kind::Firmware));
    EXPECT_EQ(firmwareButton->text(), check);
    EXPECT_TRUE(flow.buttonLook(Kind::Firmware).enabled);
    // Back on the page, the result is shown there, once.
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.empty(); }, 2000));
    // The unanswered request ran into the 300 ms limit, so the outcome held for the page is
    // CouldNotCheck.
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::CouldNotCheck});
    EXPECT_FALSE(flow.hasPendingOutcome(Kind::Firmware));
    page.hide();
    page.show();
    // Lets a repeated delivery, if showing the page again queued one, arrive before the count is
    // checked.
    QTest::qWait(20);
    EXPECT_EQ(outcomes.size(), 1u);

    // Asked from a page that stays: the result comes at once.
    answer(entries({}));
    ASSERT_TRUE(flow.start(Kind::Firmware, kStage, QStringLiteral("V1.0.5")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, 3000));
    EXPECT_EQ(outcomes.back(), Outcome::Latest);
}

int main(int argc, char** argv)
{
    // Must exist before any test creates a widget or runs the event loop. The preferences object
    // after it is also a local of main, so it stays alive until the last test has run.
    QApplication app(argc, argv);
    PrivatePreferences prefs;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
