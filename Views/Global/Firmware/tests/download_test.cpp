/*
 * Checks firmware and installer downloads in layers: first the rules on plain numbers and
 * addresses, then a real client against a local HTTP server, then the whole update flow on top of
 * it. Each networked test routes canned answers on the server, starts a download, runs the event
 * loop until the client reports its end, and then looks at what is left in the download folder.
 * The folder location, the service host and the file storage host are process-wide, so whoever
 * sets one puts it back to empty for the tests that follow. The update flow is a singleton as
 * well, which is why its fixture cancels any running download before the folder setting goes.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LocalHttpServer.h"
#include "TestFirmwareImage.h"
#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/DownloadAnswer.h"
#include "Views/Global/Firmware/DownloadClient.h"
#include "Views/Global/Firmware/DownloadFolder.h"
#include "Views/Global/Firmware/FirmwareUpWidgetState.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "dialog/DialogHelper.h"
#include "res/AppPreferences.h"
#include "res/vn_functions.h"

namespace {

using Failure = DownloadAnswer::Failure;
using State = DownloadAnswer::State;

// Feeds one answer the way a client would: headers once, data per chunk, finished at the end. The
// cap is 100 bytes, so chunks of 60 and 40 still complete, 60 and 41 fail as too large, and an
// announced 101 fails before any chunk arrives.
TEST(DownloadAnswer, CompletionRule)
{
    // A length of -1 stands for no announced length. The chunks are byte counts only, since the
    // rule works on amounts and never sees the content.
    struct Case {
        const char* name;
        int status;
        qint64 length;
        std::vector<qint64> chunks;
        bool transportError;
        State want;
        Failure why;
    } cases[] = {
        {"announced and all arrived", 200, 10, {4, 6}, false, State::Complete, Failure::None},
        {"none announced, clean end", 200, -1, {4, 6}, false, State::Complete, Failure::None},
        {"fewer than announced", 200, 10, {4}, false, State::Failed, Failure::Truncated},
        {"more than announced", 200, 10, {4, 7}, false, State::Failed, Failure::Overrun},
        {"all arrived, then a transport error", 200, 10, {10}, true, State::Failed, Failure::Transport},
        {"none announced, cut by an error", 200, -1, {4}, true, State::Failed, Failure::Transport},
        {"status 404", 404, 10, {10}, false, State::Failed, Failure::Status},
        {"status 206", 206, 10, {10}, false, State::Failed, Failure::Status},
        {"announced over the cap", 200, 101, {}, false, State::Failed, Failure::TooLarge},
        {"over the cap unannounced", 200, -1, {60, 41}, false, State::Failed, Failure::TooLarge},
        {"exactly the cap", 200, -1, {60, 40}, false, State::Complete, Failure::None},
        {"empty body", 200, 0, {}, false, State::Failed, Failure::Empty},
        {"empty, none announced", 200, -1, {}, false, State::Failed, Failure::Empty},
    };
    // A new answer for each case, because status, total and failure build up inside the object.
    for (const Case& c : cases) {
        DownloadAnswer a(100);
        a.headers(c.status, c.length);
        for (qint64 n : c.chunks)
            a.data(n);
        // The end has to be told before the verdict is read: 4 of 10 announced bytes is merely
        // unfinished until then, and truncated afterwards. A transport error fails even when the
        // count matches.
        EXPECT_EQ(a.finished(c.transportError), c.want) << c.name;
        EXPECT_EQ(a.failure(), c.why) << c.name;
    }
    // Progress: a share of the announced total, indeterminate without one, never a division by zero.
    DownloadAnswer known(100);
    known.headers(200, 40);
    // 10 of 40 announced bytes gives 25 percent.
    known.data(10);
    EXPECT_DOUBLE_EQ(known.percent(), 25.0);
    DownloadAnswer unknown(100);
    unknown.headers(200, -1);
    unknown.data(10);
    // A negative percentage is the mark for an indeterminate bar, so callers must test for it
    // before they draw a share.
    EXPECT_LT(unknown.percent(), 0.0);
    DownloadAnswer zero(100);
    zero.headers(200, 0);
    EXPECT_LT(zero.percent(), 0.0);
}

// The rule has to look at the whole host: localhost.example.com merely begins like a loopback name
// and is refused. Plain http passes for the loopback addresses of both IP versions, and a user
// name in the address is refused even over https.
TEST(DownloadAnswer, RedirectsStayOnHttpsOrLoopback)
{
    const struct {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://files.example.com/a.bin", true},   {"http://127.0.0.1:8080/a.bin", true},
        {"http://[::1]/a.bin", true},                 {"http://192.0.2.1/a.bin", false},
        {"http://files.example.com/a.bin", false},    {"http://localhost.example.com/a", false},
        {"ftp://127.0.0.1/a.bin", false},             {"file:///etc/passwd", false},
        {"https://user:pw@files.example.com/a", false},
    };
    for (const auto& c : cases) {
        DownloadAnswer a(100);
        EXPECT_EQ(a.redirect(QUrl(QString::fromLatin1(c.url))), c.ok) << c.url;
    }
    // One answer counts its redirects over its whole life. The limit itself is still allowed; the
    // next hop is refused with Redirect as the reason, although its address is a good one.
    DownloadAnswer loop(100);
    for (int i = 0; i < DownloadAnswer::kMaxRedirects; ++i)
        EXPECT_TRUE(loop.redirect(QUrl(QStringLiteral("https://a.example/x"))));
    EXPECT_FALSE(loop.redirect(QUrl(QStringLiteral("https://a.example/x"))));
    EXPECT_EQ(loop.failure(), Failure::Redirect);
}

// The firmware address is the storage host plus a path chosen by the product name. A trailing
// slash on the host gives the same address as none, while a host that brings its own path, query
// or user name yields an empty URL.
TEST(FileStorage, HostIsHttpsOrPlainHttpOnLoopback)
{
    const struct {
        const char* host;
        const char* url;  // empty: refused
    } cases[] = {
        {"https://files.example.com", "https://files.example.com/prod/kx-264/KX-264.bin"},
        {"https://files.example.com/", "https://files.example.com/prod/kx-264/KX-264.bin"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/prod/kx-264/KX-264.bin"},
        {"http://files.example.com", ""},
        {"http://192.0.2.1", ""},
        {"files.example.com", ""},
        {"https://user:pw@files.example.com", ""},
        {"https://files.example.com/base", ""},
        {"https://files.example.com?x=1", ""},
        {"ftp://127.0.0.1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The host reaches the URL builder through the shared preferences, so each case overwrites
        // the one before it.
        AppPreferences::instance().setFileStorageHost(QString::fromLatin1(c.host));
        EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II Stage")).toString(),
                  QString::fromLatin1(c.url))
            << c.host;
    }
    AppPreferences::instance().setFileStorageHost(QStringLiteral("https://files.example.com"));
    EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II MIDI")).path(),
              QStringLiteral("/prod/kx-253/KX-253.bin"));
    EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II Stomp")).path(),
              QStringLiteral("/prod/kx-218/KX-218.bin"));
    // A good host is not enough: a product name without a known path also gives an empty URL.
    EXPECT_TRUE(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Other Unit")).isEmpty());
    AppPreferences::instance().setFileStorageHost(QString());
}

// Gives every test its own temporary root, server and download folder. The folder is only named
// here, not made, so a test also shows that a download creates it.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs without its
        // temporary root.
        ASSERT_TRUE(root.isValid());
        // Two levels that do not exist yet, so the parent has to be created too.
        folder = root.filePath(QStringLiteral("cache/downloads"));
        DownloadFolder::setLocationForTests(folder);
    }
    void TearDown() override { DownloadFolder::setLocationForTests(QString()); }

    QUrl url(const QByteArray& path) const { return QUrl(server.base() + QString::fromLatin1(path)); }
    // Every entry of the download folder, hidden partial files included.
    QStringList leftovers() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // What one download reported. While done is false the other fields are just their defaults and
    // say nothing about the result.
    struct Ended {
        bool done = false, ok = false;
        QString path;
        Failure why = Failure::None;
    };
    // Runs one download to its end with a client of its own and returns the report. The client's
    // timeouts have to end a stalled answer before the 5000 ms wait gives up; if that wait runs
    // out, done stays false.
    Ended fetch(const QByteArray& path, qint64 cap = 1 << 20, DownloadClient::Timeouts t = {1500, 600})
    {
        DownloadClient client;
        client.setTimeouts(t);
        Ended e;
        QObject::connect(&client, &DownloadClient::finished, [&e](bool ok, const QString& p, Failure why) {
            e = {true, ok, p, why};
        });
        // A refused start is known at once, so there is no signal to wait for and the untouched
        // defaults are returned.
        if (!client.start(url(path), QStringLiteral("firmware.bin"), cap))
            return e;
        (void)QTest::qWaitFor([&] { return e.done; }, 5000);
        return e;
    }

    QTemporaryDir root;
    QString folder;
    LocalHttpServer server;
};

// The cap is 2000 bytes for all cases. The image fits under it with 1200 bytes of sections (600,
// 300, 200 and 100) plus its framing, and the 3000-byte bodies do not.
TEST_F(Download, EveryAnswerEitherCommitsTheWholeFileOrLeavesNothing)
{
    const QByteArray image = fwimage::bytes("KX264");
    LocalHttpServer::Response good;
    good.body = image;
    good.contentType = "application/octet-stream";
    // Copies the good answer before changing it, so each case differs from it in just the named
    // way.
    auto with = [&](auto change) {
        LocalHttpServer::Response r = good;
        change(r);
        return r;
    };
    struct Case {
        const char* name;
        LocalHttpServer::Response r;
        bool ok;
        std::vector<Failure> why;  // either is fine (how the cut shows depends on timing)
    } cases[] = {
        {"good image", good, true, {Failure::None}},
        {"no Content-Length", with([](auto& r) { r.contentLength = false; }), true, {Failure::None}},
        {"truncated", with([](auto& r) { r.sendOnly = 100; }), false, {Failure::Truncated, Failure::Transport}},
        {"stall mid-body", with([](auto& r) { r.stall = true; r.sendOnly = 100; }), false, {Failure::Stalled}},
        {"no answer at all", with([](auto& r) { r.silent = true; }), false, {Failure::Stalled}},
        {"404", with([](auto& r) { r.status = 404; }), false, {Failure::Status}},
        {"500", with([](auto& r) { r.status = 500; }), false, {Failure::Status}},
        {"redirect to plain http elsewhere",
         with([](auto& r) { r.status = 302; r.body.clear(); r.location = "http://192.0.2.1/KX-264.bin"; }), false,
         {Failure::Redirect}},
        {"oversized, announced", with([](auto& r) { r.body = QByteArray(3000, 'x'); }), false, {Failure::TooLarge}},
        {"oversized, unannounced", with([](auto& r) { r.body = QByteArray(3000, 'x'); r.contentLength = false; }),
         false, {Failure::TooLarge}},
        {"empty", with([](auto& r) { r.body.clear(); }), false, {Failure::Empty}},
    };
    for (const Case& c : cases) {
        // The cases share one path, so the answer of the previous case has to go first.
        server.clear();
        server.route("/f.bin", c.r);
        // A file left by an earlier download never survives a new one.
        QDir().mkpath(folder);
        // In the failing cases this also shows that the old file goes even though nothing takes
        // its place, so a caller can't pick up an outdated image under the expected name.
        QFile stale(folder + QStringLiteral("/firmware.bin"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();
        const Ended e = fetch("/f.bin", 2000);
        // Must hold before the rest is compared, because a report that never came looks much like
        // a failed download.
        ASSERT_TRUE(e.done) << c.name;
        EXPECT_EQ(e.ok, c.ok) << c.name;
        EXPECT_NE(std::find(c.why.begin(), c.why.end(), e.why), c.why.end())
            << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        if (c.ok) {
            // The whole listing is compared, hidden entries too, so a partial file left beside the
            // finished one fails the case.
            EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")}) << c.name;
            QFile f(e.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(f.readAll(), image) << c.name;
            EXPECT_EQ(QFileInfo(e.path).absolutePath(), QFileInfo(folder).absoluteFilePath()) << c.name;
        } else {
            // A failed download hands out no path, so a caller has nothing to open by mistake.
            EXPECT_TRUE(e.path.isEmpty()) << c.name;
            EXPECT_TRUE(leftovers().isEmpty()) << c.name << ": " << leftovers().join(',').toStdString();
        }
    }
    // A redirect to another path of the loopback server is followed.
    server.clear();
    server.route("/f.bin", good);
    LocalHttpServer::Response moved;
    moved.status = 302;
    // A location without a host is resolved against the address that was asked, so the redirect
    // stays on the loopback server and passes the redirect rule.
    moved.location = "/f.bin";
    server.route("/old.bin", moved);
    const Ended e = fetch("/old.bin", 2000);
    EXPECT_TRUE(e.ok);
    // The file carries the name given to the client, not the old.bin or f.bin of the addresses.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")});
}

// The refusal is the return value of start, so no event loop runs here. The last address has an
// accepted scheme but no host.
TEST_F(Download, RefusedAddressesStartNothing)
{
    DownloadClient client;
    for (const char* u : {"http://192.0.2.1/a.bin", "ftp://127.0.0.1/a", "", "https://"})
        EXPECT_FALSE(client.start(QUrl(QString::fromLatin1(u)), QStringLiteral("firmware.bin"), 100)) << u;
    EXPECT_FALSE(client.isRunning());
}

TEST_F(Download, ThePrivateFolderIsMadePrivateAndAPlantedLinkIsNeverFollowed)
{
    LocalHttpServer::Response good;
    good.body = "image bytes";
    server.route("/f.bin", good);

    // Made 0700; a wider folder of ours is narrowed.
    EXPECT_TRUE(fetch("/f.bin").ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits, so just the permissions are compared.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_TRUE(fetch("/f.bin").ok);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted under the file's name is replaced, its target untouched.
    const QString victim = root.filePath(QStringLiteral("victim.txt"));
    fwimage::put(root, QStringLiteral("victim.txt"), "keep me");
    // The earlier download left a file under this name, and a link can't be made over an existing
    // entry.
    QFile::remove(folder + QStringLiteral("/firmware.bin"));
    ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("/firmware.bin")));
    EXPECT_TRUE(fetch("/f.bin").ok);
    // Looks at the entry itself rather than at what it points to, so this tells a replaced link
    // from one that was written through.
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/firmware.bin")).isSymLink());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));

    // A link planted where the folder should be: no download, nothing written through it.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString linked = root.filePath(QStringLiteral("cache/linked"));
    // The parent directory cache exists by now because the downloads above created it with their
    // folder.
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    DownloadFolder::setLocationForTests(linked);
    DownloadFolder planted;
    // The folder object reports the link by staying closed; the client below has to refuse for the
    // same reason before it sends a request.
    EXPECT_FALSE(planted.isOpen());
    DownloadClient client;
    EXPECT_FALSE(client.start(url("/f.bin"), QStringLiteral("firmware.bin"), 100));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A plain file where the folder should be.
    const QString file = fwimage::put(root, QStringLiteral("notafolder"), "x");
    EXPECT_FALSE(DownloadFolder(file).isOpen());
    // Names that would leave the folder are refused.
    DownloadFolder::setLocationForTests(folder);
    DownloadFolder ours;
    ASSERT_TRUE(ours.isOpen());
    EXPECT_FALSE(ours.remove(QStringLiteral("../victim.txt")));
    EXPECT_TRUE(QFile::exists(victim));
}

// Adds the update service host for tests that go through the flow singleton, which outlives each
// of them.
class Flow : public Download {
protected:
    void SetUp() override
    {
        Download::SetUp();
        vn_functions::setUpdateServiceHost(server.base());
    }
    void TearDown() override
    {
        // First, while the test's folder is still the download location: a download left running
        // by a failed assertion would otherwise go on into the next test.
        UpdateCheckFlow::instance().cancelDownload();
        vn_functions::setUpdateServiceHost(QString());
        Download::TearDown();
    }
};

// The server sends 1000 of 4000 bytes and then holds the connection, which pins the progress at 25
// percent for as long as the test needs it.
TEST_F(Flow, ProgressCancelAndOneFlowAtATime)
{
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    LocalHttpServer::Response slow;
    slow.body = QByteArray(4000, 'x');
    slow.stall = true;
    slow.sendOnly = 1000;
    server.route("/slow.bin", slow);
    std::vector<std::pair<bool, QString>> ended;
    QObject probe;
    // The probe is the connection's context object. It is destroyed before the list the lambda
    // writes to, so the long-lived flow can't call into a dead local.
    QObject::connect(&flow, &UpdateCheckFlow::downloadEnded, &probe,
                     [&](bool ok, const QString& p) { ended.emplace_back(ok, p); });
    int completions = 0;
    ASSERT_TRUE(flow.download(UpdateCheckFlow::Kind::Firmware, url("/slow.bin"), QStringLiteral("firmware.bin"), 1 << 20,
                              [&](const QString&) { ++completions; }));
    EXPECT_TRUE(flow.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.downloadProgress()->progress() >= 25.0; }, 3000));
    EXPECT_DOUBLE_EQ(flow.downloadProgress()->progress(), 25.0);
    // A second "Check Update" or download while one runs does nothing.
    const int requests = server.requests;
    EXPECT_FALSE(flow.start(UpdateCheckFlow::Kind::Firmware, QStringLiteral("Corvane II Stage"), QStringLiteral("V1.0.4")));
    EXPECT_FALSE(flow.download(UpdateCheckFlow::Kind::Firmware, url("/slow.bin"), QStringLiteral("firmware.bin"), 1 << 20, {}));
    // The return values alone would not show a request sent by a refused call; the server's own
    // count does.
    EXPECT_EQ(server.requests, requests);
    flow.cancelDownload();
    // No event loop turn lies between the cancel and this check, so the end has to be reported
    // from within the call.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].first);
    EXPECT_FALSE(flow.isRunning());
    // A cancelled download is told through the signal alone; the completion callback belongs to
    // success.
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(leftovers().isEmpty());

    // No total announced: the progress is indeterminate and names the amount received.
    slow.contentLength = false;
    server.route("/slow.bin", slow);
    ASSERT_TRUE(flow.download(UpdateCheckFlow::Kind::Firmware, url("/slow.bin"), QStringLiteral("firmware.bin"), 1 << 20, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flow.downloadProgress()->text().isEmpty(); }, 3000));
    EXPECT_LT(flow.downloadProgress()->progress(), 0.0);
    flow.cancelDownload();

    // A good one completes once, with the committed path.
    LocalHttpServer::Response good;
    good.body = QByteArray(4000, 'y');
    server.route("/good.bin", good);
    QString got;
    ASSERT_TRUE(flow.download(UpdateCheckFlow::Kind::Firmware, url("/good.bin"), QStringLiteral("firmware.bin"), 1 << 20,
                              [&](const QString& p) { got = p; ++completions; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 3000));
    // A short extra run of the event loop, so that a second completion would have time to show up
    // in the count.
    QTest::qWait(20);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(got, folder + QStringLiteral("/firmware.bin"));
    EXPECT_DOUBLE_EQ(flow.downloadProgress()->progress(), 100.0);
    EXPECT_FALSE(flow.isRunning());
}

// The test has no verifier for the installer, so a finished download must end with a plain file in
// the folder and no call to the launcher.
TEST_F(Flow, AnInstallerIsSavedAndNeverOpenedUnverified)
{
    AppPreferences::instance().setFileStorageHost(server.base());
    LocalHttpServer::Response installer;
    installer.body = "#!/bin/sh\ntouch pwned\n";
    // Without scheme and authority the URL is reduced to the encoded path the server routes by.
    server.route(UpdateCheckFlow::installerUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), installer);
    int launched = 0;
    // Replaces the real launcher with a counter, so even a failing test starts nothing on the
    // machine.
    UpdateCheckFlow::setInstallerLauncher([&](const QString&) { ++launched; });
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    bool ended = false;
    QObject probe;
    // Takes over the result rather than just noting the end, so a failed download makes the wait
    // below run out.
    QObject::connect(&flow, &UpdateCheckFlow::downloadEnded, &probe, [&](bool ok, const QString&) { ended = ok; });
    flow.acceptEditorOffer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 3000));
    // Leaves time for a launch that comes some while after the download has ended.
    QTest::qWait(1200);
    EXPECT_EQ(launched, 0);
    const QFileInfo saved(folder + QLatin1Char('/') + UpdateCheckFlow::installerFileName());
    EXPECT_TRUE(saved.isFile());
    EXPECT_FALSE(saved.isExecutable());
    UpdateCheckFlow::setInstallerLauncher({});
    AppPreferences::instance().setFileStorageHost(QString());
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir prefs;
    // The preferences store goes into a temporary directory before a test touches the shared
    // instance, so the user's own settings are neither read nor changed. The directory lives until
    // all tests have run.
    AppPreferences::openStore(prefs.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
