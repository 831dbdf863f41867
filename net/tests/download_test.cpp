/*
 * Tests a file download from the rules that judge an answer up to the flow that shows its
 * progress. The first tests feed the judging classes and address builders by hand; the later ones
 * mostly let a client fetch from a local server, then compare both the reported failure and what
 * is left in the download folder. Hosts, locale, installer launcher and default TLS configuration
 * are process-wide, so a test that changes one puts it back at its end. Two tests need a namespace
 * and run this same binary again inside it; an environment variable tells the child to do the real
 * work.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DownloadFolderFixture.h"
#include "LocalHttpServer.h"
#include "TestCertificate.h"
#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/FirmwareUpWidgetState.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "Views/Global/Firmware/tests/TestFirmwareImage.h"
#include "dialog/DialogHelper.h"
#include "net/DownloadAnswer.h"
#include "net/DownloadClient.h"
#include "net/DownloadFolder.h"
#include "net/HttpAnswerReader.h"
#include "res/AppPreferences.h"
#include "res/VNLocalizations.h"
#include "res/testing/PrivatePreferences.h"
#include "res/vn_functions.h"

namespace {

using Failure = DownloadAnswer::Failure;
using State = DownloadAnswer::State;

// Plays one answer by hand in the order a client would: headers, each piece of data, then the end.
// A verdict reached early has to survive the later calls: a 404 whose 10 announced bytes all
// arrive still ends as Failed with Status.
TEST(DownloadAnswer, CompletionRule)
{
    struct Case {
        const char* name;
        int status;
        // -1 stands for no announced length, while 0 is a real announcement of an empty body. Both
        // end as Empty when nothing arrives.
        qint64 length;
        // Sizes of the pieces only; the rule counts bytes and never sees their content.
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
        {"announced exactly the cap", 200, 100, {60, 40}, false, State::Complete, Failure::None},
        {"empty body", 200, 0, {}, false, State::Failed, Failure::Empty},
        {"empty, none announced", 200, -1, {}, false, State::Failed, Failure::Empty},
    };
    for (const Case& c : cases) {
        // The cap is 100 bytes in each case. 60 + 40 = 100 is still accepted, 60 + 41 = 101 is one
        // byte over and fails as TooLarge, and an announced 101 fails before any data comes.
        DownloadAnswer a(100);
        a.headers(c.status, c.length);
        for (qint64 n : c.chunks)
            a.data(n);
        // finished() settles the verdict, so failure() is compared only after it. A transport
        // error outranks a full count: 10 of 10 bytes followed by an error is still a failure.
        EXPECT_EQ(a.finished(c.transportError), c.want) << c.name;
        EXPECT_EQ(a.failure(), c.why) << c.name;
    }
    // Progress: a share of the announced total, indeterminate without one, never a division by zero.
    DownloadAnswer known(100);
    known.headers(200, 40);
    // 10 of 40 announced bytes are 25 percent.
    known.data(10);
    EXPECT_DOUBLE_EQ(known.percent(), 25.0);
    DownloadAnswer unknown(100);
    unknown.headers(200, -1);
    unknown.data(10);
    // A negative share is the sign for "indeterminate"; a caller has to test for it before showing
    // a number.
    EXPECT_LT(unknown.percent(), 0.0);
    DownloadAnswer zero(100);
    // An announced total of 0 would make the share 0 / 0, so it is reported as indeterminate, like
    // a missing total.
    zero.headers(200, 0);
    EXPECT_LT(zero.percent(), 0.0);
}

// Judges redirect targets by the text of the address alone; no name is resolved here. What a name
// leads to is judged separately through resolved(), which the next test drives.
TEST(DownloadAnswer, RedirectsStayOnHttpsOrLoopback)
{
    const char* local = "http://127.0.0.1:8080/f.bin";
    const char* remote = "https://files.example.com/f.bin";
    const struct {
        const char* origin;
        const char* url;
        bool ok;
    } cases[] = {
        {remote, "https://files.example.com/a.bin", true},
        {remote, "https://mirror.example.net/a.bin", true},
        {local, "http://127.0.0.1:8080/a.bin", true},
        {local, "http://127.0.0.1:9999/a.bin", true},
        {local, "http://[::1]/a.bin", true},
        {local, "https://files.example.com/a.bin", true},
        {local, "http://192.0.2.1/a.bin", false},
        {local, "http://files.example.com/a.bin", false},
        {local, "http://localhost.example.com/a", false},
        {local, "ftp://127.0.0.1/a.bin", false},
        {local, "file:///etc/passwd", false},
        {remote, "https://user:pw@files.example.com/a", false},
        // Only a chain that began on this machine may come back to it.
        {remote, "http://127.0.0.1:8080/a.bin", false},
        {remote, "http://[::1]:8080/a.bin", false},
        {remote, "https://127.0.0.1/a.bin", false},
        {remote, "https://localhost/a.bin", false},
        {remote, "https://a.localhost/a.bin", false},
        {remote, "https://0.0.0.0/a.bin", false},
        {remote, "https://[::ffff:127.0.0.1]/a.bin", false},
        {remote, "https://[::]/a.bin", false},
        // An https start never goes on over plain http, not even on this machine.
        {"https://localhost:8443/f.bin", "http://127.0.0.1:8080/a.bin", false},
        {"https://localhost:8443/f.bin", "https://localhost:8443/a.bin", true},
        {"https://localhost:8443/f.bin", "https://127.0.0.1:8443/a.bin", true},
        // Names are compared without case and without a trailing dot.
        {remote, "https://localhost./a.bin", false},
        {remote, "https://LocalHost/a.bin", false},
        {remote, "https://127.0.0.1./a.bin", false},
        {remote, "https://foo.localhost./a.bin", false},
        {remote, "https://FOO.LOCALHOST/a.bin", false},
    };
    for (const auto& c : cases) {
        // A new answer for each case, because the object counts its redirects and keeps its
        // failure; a shared one would carry a refusal or a count into the next row.
        DownloadAnswer a(100, QUrl(QString::fromLatin1(c.origin)));
        EXPECT_EQ(a.redirect(QUrl(QString::fromLatin1(c.url))), c.ok) << c.origin << " -> " << c.url;
        EXPECT_EQ(a.failure(), c.ok ? Failure::None : Failure::Redirect) << c.origin << " -> " << c.url;
    }
    // The limit is on the number of hops, not on repeats: the same allowed address is accepted
    // five times and refused the sixth.
    DownloadAnswer loop(100, QUrl(QString::fromLatin1(remote)));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(loop.redirect(QUrl(QStringLiteral("https://a.example/x"))));
    // The target is as acceptable as the five before it, so this refusal can only come from the
    // count.
    EXPECT_FALSE(loop.redirect(QUrl(QStringLiteral("https://a.example/x"))));
    EXPECT_EQ(loop.failure(), Failure::Redirect);
    // Redirect statuses the client follows itself.
    for (int status : {301, 302, 303, 307, 308})
        EXPECT_TRUE(DownloadAnswer::isRedirectStatus(status)) << status;
    // 300, 304, 305 and 306 are in the 3xx range too, so a plain range check on the status would
    // wrongly follow them.
    for (int status : {200, 300, 304, 305, 306, 309, 100})
        EXPECT_FALSE(DownloadAnswer::isRedirectStatus(status)) << status;
}

// Drives both halves of judging a hop: redirect() looks at the address as written, then resolved()
// at the addresses its name leads to. A name such as "vm" passes the first half and is caught by
// the second when it turns out to be 127.0.0.1.
TEST(DownloadAnswer, EachHopIsJudgedByTheAddressesItsNameResolvesTo)
{
    using A = QList<QHostAddress>;
    // An address from a range reserved for documentation, neither loopback nor link-local, so it
    // stands for an ordinary host on the internet.
    const A outside{QHostAddress(QStringLiteral("203.0.113.5"))};
    const struct {
        const char* name;
        const char* origin;
        // Where the starting name leads. An empty list means that the name did not resolve, which
        // ends as Transport and not as a refused redirect.
        A originAt;
        std::vector<std::pair<const char*, A>> hops;  // each redirect and where its name leads
        bool ok;
        Failure why;
    } cases[] = {
        {"outside to outside", "https://files.example.com/f", outside,
         {{"https://mirror.example.net/f", {QHostAddress(QStringLiteral("198.51.100.7"))}}}, true, Failure::None},
        {"outside to a name of this machine", "https://files.example.com/f", outside,
         {{"https://vm/f", {QHostAddress(QStringLiteral("127.0.0.1"))}}}, false, Failure::Redirect},
        {"outside to a name of the IPv6 loopback", "https://files.example.com/f", outside,
         {{"https://vm6/f", {QHostAddress(QStringLiteral("::1"))}}}, false, Failure::Redirect},
        {"outside to the any-address", "https://files.example.com/f", outside,
         {{"https://any.example/f", {QHostAddress(QStringLiteral("0.0.0.0"))}}}, false, Failure::Redirect},
        {"outside to a mapped loopback", "https://files.example.com/f", outside,
         {{"https://m.example/f", {QHostAddress(QStringLiteral("::ffff:127.0.0.1"))}}}, false, Failure::Redirect},
        {"outside to link-local", "https://files.example.com/f", outside,
         {{"https://meta.example/f", {QHostAddress(QStringLiteral("169.254.169.254"))}}}, false, Failure::Redirect},
        {"outside to IPv6 link-local", "https://files.example.com/f", outside,
         {{"https://ll.example/f", {QHostAddress(QStringLiteral("fe80::1"))}}}, false, Failure::Redirect},
        {"outside to a name with one local address among others", "https://files.example.com/f", outside,
         {{"https://mixed.example/f",
           {QHostAddress(QStringLiteral("198.51.100.7")), QHostAddress(QStringLiteral("127.0.0.1"))}}},
         false, Failure::Redirect},
        {"a chain that started here may come back", "https://vm/f", {QHostAddress(QStringLiteral("127.0.0.1"))},
         {{"https://localhost/f", {QHostAddress(QStringLiteral("127.0.0.1"))}},
          {"https://files.example.com/f", outside},
          {"https://vm/f", {QHostAddress(QStringLiteral("127.0.0.1"))}}},
         true, Failure::None},
        {"a link-local start", "https://169.254.1.1/f", {QHostAddress(QStringLiteral("169.254.1.1"))}, {}, false,
         Failure::NearAddress},
        {"a name that does not resolve", "https://files.example.com/f", {}, {}, false, Failure::Transport},
    };
    for (const auto& c : cases) {
        DownloadAnswer a(100, QUrl(QString::fromLatin1(c.origin)));
        // The start is judged by its addresses as well, before any hop. That is what makes the
        // chain local or not, and it already refuses a link-local start with NearAddress.
        bool ok = a.resolved(c.originAt);
        // The && chain stops at the first refusal, so no later hop is put to an answer that has
        // already failed. In the mixed row one loopback address beside an outside one is enough to
        // refuse, since a connection may go to any address of a name.
        for (const auto& [to, at] : c.hops)
            ok = ok && a.redirect(QUrl(QString::fromLatin1(to))) && a.resolved(at);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(a.failure(), c.why) << c.name;
    }
    // Once on https, never plain http again, even in a chain that started on plain http here.
    DownloadAnswer down(100, QUrl(QStringLiteral("http://127.0.0.1:8080/a")));
    EXPECT_TRUE(down.resolved({QHostAddress(QStringLiteral("127.0.0.1"))}));
    EXPECT_TRUE(down.redirect(QUrl(QStringLiteral("http://127.0.0.1:8080/b"))));
    EXPECT_TRUE(down.redirect(QUrl(QStringLiteral("https://files.example.com/c"))));
    // The same host, port and scheme were accepted for /b two hops earlier. Only the https hop in
    // between has changed the verdict.
    EXPECT_FALSE(down.redirect(QUrl(QStringLiteral("http://127.0.0.1:8080/d"))));
    EXPECT_EQ(down.failure(), Failure::Redirect);
}

// A host with a user part, a query or a fragment is refused whole rather than trimmed, even when
// the query or fragment is empty. The path and query of the check come from the code, never from
// the setting.
TEST(CheckAddress, TheHostSettingGivesOnlyItsSchemeAndAuthority)
{
    const struct {
        const char* host;
        const char* url;  // empty: refused, and the check says it is not set up
    } cases[] = {
        {"https://updates.example.com", "https://updates.example.com/software_info/tp5/public/index.php?s=/getAppInfo/11/1.0.0"},
        {"updates.example.com", "https://updates.example.com/software_info/tp5/public/index.php?s=/getAppInfo/11/1.0.0"},
        {"https://u:p@updates.example.com", ""},
        {"https://u@updates.example.com", ""},
        {"https://updates.example.com?", ""},
        {"https://updates.example.com#", ""},
        {"https://updates.example.com?x=1", ""},
        {"http://u:p@127.0.0.1:8080", ""},
    };
    for (const auto& c : cases) {
        vn_functions::setUpdateServiceHost(QString::fromLatin1(c.host));
        // An empty QUrl turns into an empty string, so this one comparison serves both the
        // accepted and the refused rows.
        EXPECT_EQ(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toString(),
                  QString::fromLatin1(c.url))
            << c.host;
        // The first character of url is 0 exactly when the expected address is empty, so the flow
        // must call itself set up just where an address could be built.
        EXPECT_EQ(UpdateCheckFlow::isSetUp(), *c.url != 0) << c.host;
    }
    // The host is a process-wide setting; left in place it would leak the last row into the tests
    // that follow.
    vn_functions::setUpdateServiceHost(QString());
}

// Checks the header fields in two steps: announcedLength() alone on the text of the length, then
// headers() on the whole set. The cap of 1 MiB is far above each readable length, so TooLarge
// can't hide another result.
TEST(DownloadAnswer, OneReadableLengthAndNoContentCoding)
{
    const struct {
        // A list is accepted only if its values agree: "1994, 1994" is 1994, while "100, 1994" is
        // refused in either order. Signs, trailing letters, a trailing comma and a number too big
        // for 64 bits are refused as well, not read as far as they go.
        const char* length;
        // "identity" counts as no coding, and case is ignored. A coding outranks a missing length:
        // an empty length with "GZIP" gives Encoding, not Unframed.
        const char* encoding;
        qint64 announced;  // announcedLength(); -2: refused
        Failure why;       // after headers(200, ...)
    } cases[] = {
        {"", "", -1, Failure::Unframed},
        {"1994", "", 1994, Failure::None},
        {" 1994 ", "identity", 1994, Failure::None},
        {"1994, 1994", "", 1994, Failure::None},
        {"100, 1994", "", -2, Failure::Length},
        {"1994, 100", "", -2, Failure::Length},
        {"-5", "", -2, Failure::Length},
        {"+5", "", -2, Failure::Length},
        {"12abc", "", -2, Failure::Length},
        {"1994,", "", -2, Failure::Length},
        {"99999999999999999999", "", -2, Failure::Length},
        {"100", "gzip", 100, Failure::Encoding},
        {"100", "deflate", 100, Failure::Encoding},
        {"", "GZIP", -1, Failure::Encoding},
        {"100", "identity, gzip", 100, Failure::Encoding},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadAnswer::announcedLength(c.length), c.announced) << c.length;
        DownloadAnswer a(1 << 20, QUrl(QStringLiteral("https://files.example.com/f.bin")));
        a.headers(200, QByteArray(c.length), QByteArray(c.encoding));
        EXPECT_EQ(a.failure(), c.why) << c.length << " / " << c.encoding;
    }
    // Transfer codings: chunked alone is read (its Content-Length is not the body's); any other would reach the file.
    const struct {
        // Only a lone "chunked", in any case and with spaces around it, is accepted. Even
        // "identity" is refused here, although it is fine as a content coding.
        const char* transfer;
        const char* length;
        Failure why;
        // With "chunked" and a length of 10 the total has to be -1: the length is ignored, and
        // progress has no total to measure against.
        qint64 total;
    } transfers[] = {
        {"", "10", Failure::None, 10},
        {"chunked", "", Failure::None, -1},
        {" Chunked ", "", Failure::None, -1},
        {"chunked", "10", Failure::None, -1},
        {"gzip, chunked", "", Failure::Encoding, -1},
        {"chunked, chunked", "", Failure::Encoding, -1},
        {"gzip", "", Failure::Encoding, -1},
        {"identity", "10", Failure::Encoding, -1},
    };
    for (const auto& t : transfers) {
        DownloadAnswer a(1 << 20, QUrl(QStringLiteral("https://files.example.com/f.bin")));
        // The content coding is left empty, so the transfer coding alone decides the result.
        a.headers(200, QByteArray(t.length), QByteArray(), QByteArray(t.transfer));
        EXPECT_EQ(a.failure(), t.why) << t.transfer;
        // After a refusal the total has no meaning, so it is compared for accepted rows only.
        if (t.why == Failure::None) {
            EXPECT_EQ(a.total(), t.total) << t.transfer;
        }
    }
}

// The setting may be a scheme, a host and a port with at most one slash behind them. A bare host
// name is refused, and so is plain http to anything but loopback; a final slash is not doubled
// when the path is added.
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
        // A bare "?" or "#" would move the file's path into the query or fragment.
        {"https://files.example.com?", ""},
        {"https://files.example.com#", ""},
        {"https://files.example.com/?", ""},
        {"https://files.example.com/#", ""},
        {"ftp://127.0.0.1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A refused host is not an error at this point: it can be set, and the refusal shows only
        // as an empty address when one is asked for.
        AppPreferences::instance().setFileStorageHost(QString::fromLatin1(c.host));
        EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II Stage")).toString(),
                  QString::fromLatin1(c.url))
            << c.host;
    }
    AppPreferences::instance().setFileStorageHost(QStringLiteral("https://files.example.com"));
    // The device name picks the folder and file, so one host setting gives a different path for
    // each known unit.
    EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II MIDI")).path(),
              QStringLiteral("/prod/kx-253/KX-253.bin"));
    EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II Stomp")).path(),
              QStringLiteral("/prod/kx-218/KX-218.bin"));
    // An unknown device gives no address even with a good host, so a caller has to check for empty
    // before it starts a download.
    EXPECT_TRUE(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Other Unit")).isEmpty());
    AppPreferences::instance().setFileStorageHost(QString());
}

// Base of the tests that really transfer something. GoogleTest makes a new fixture object for each
// test, so each one starts with its own server and no routes from another test.
class Download : public DownloadFolderFixture {
protected:
    // The path must begin with a slash, because it is put straight behind the server's base
    // address.
    QUrl url(const QByteArray& path) const { return QUrl(server.base() + QString::fromLatin1(path)); }
    // What one download came to. While done is false the other members still hold their defaults
    // and say nothing about the download, so tests look at done first.
    struct Ended {
        bool done = false, ok = false;
        QString path;
        Failure why = Failure::None;
    };
    // Runs one download to its end, turning the event loop until finished() has come. The default
    // time-outs are well below the 5000 ms of waiting, so a server that stalls ends through the
    // client's own time-out and not through the wait.
    Ended fetch(const QByteArray& path, qint64 cap = 1 << 20, DownloadClient::Timeouts t = {1500, 600})
    {
        DownloadClient client;
        client.setTimeouts(t);
        Ended e;
        // Connected before start(), so that no ending can be missed however early it comes.
        QObject::connect(&client, &DownloadClient::finished, [&e](bool ok, const QString& p, Failure why) {
            e = {true, ok, p, why};
        });
        // A refused start leaves done false and why at None; a test that wants the reason has to
        // use its own client and ask startFailure().
        if (!client.start(url(path), QStringLiteral("firmware.bin"), cap))
            return e;
        (void)QTest::qWaitFor([&] { return e.done; }, 5000);
        // If the wait ran out, done is still false here; the result itself is the only sign of it.
        return e;
    }

    LocalHttpServer server;
};

// Each row serves one kind of answer and checks the pair of results that must agree: the reported
// failure and the content of the folder. A success leaves exactly the one file, which also shows
// that no partial file stayed behind.
TEST_F(Download, EveryAnswerEitherCommitsTheWholeFileOrLeavesNothing)
{
    const QByteArray image = fwimage::bytes("KX264");
    LocalHttpServer::Response good;
    good.body = image;
    good.contentType = "application/octet-stream";
    // Works on a copy of the good answer and changes only what the row is about, so a failure can
    // be put down to that one difference.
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
        {"no Content-Length", with([](auto& r) { r.contentLength = false; }), false, {Failure::Unframed}},
        {"chunked", with([](auto& r) { r.chunked = true; }), true, {Failure::None}},
        {"truncated", with([](auto& r) { r.sendOnly = 100; }), false, {Failure::Truncated, Failure::Transport}},
        {"stall mid-body", with([](auto& r) { r.stall = true; r.sendOnly = 100; }), false, {Failure::Stalled}},
        {"no answer at all", with([](auto& r) { r.silent = true; }), false, {Failure::Stalled}},
        {"404", with([](auto& r) { r.status = 404; }), false, {Failure::Status}},
        {"500", with([](auto& r) { r.status = 500; }), false, {Failure::Status}},
        {"redirect to plain http elsewhere",
         with([](auto& r) { r.status = 302; r.body.clear(); r.location = "http://192.0.2.1/KX-264.bin"; }), false,
         {Failure::Redirect}},
        {"oversized, announced", with([](auto& r) { r.body = QByteArray(3000, 'x'); }), false, {Failure::TooLarge}},
        {"oversized, unannounced", with([](auto& r) { r.body = QByteArray(3000, 'x'); r.chunked = true; }),
         false, {Failure::TooLarge}},
        {"empty", with([](auto& r) { r.body.clear(); }), false, {Failure::Empty}},
    };
    for (const Case& c : cases) {
        server.clear();
        server.route("/f.bin", c.r);
        // A file left by an earlier download never survives a new one.
        QDir().mkpath(folder);
        // The old file has the name of the new download. The failing rows must leave the folder
        // empty too, so the client has to remove the old file itself and not merely replace it on
        // success.
        QFile stale(folder + QStringLiteral("/firmware.bin"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();
        // The cap of 2000 bytes lies below the 3000-byte bodies of the oversized rows and has to
        // stay at or above the size of the image.
        const Ended e = fetch("/f.bin", 2000);
        ASSERT_TRUE(e.done) << c.name;
        EXPECT_EQ(e.ok, c.ok) << c.name;
        EXPECT_NE(std::find(c.why.begin(), c.why.end(), e.why), c.why.end())
            << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        if (c.ok) {
            EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")}) << c.name;
            QFile f(e.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
            EXPECT_EQ(f.readAll(), image) << c.name;
            // Both sides are made absolute first, so that two spellings of the same folder compare
            // equal.
            EXPECT_EQ(QFileInfo(e.path).absolutePath(), QFileInfo(folder).absoluteFilePath()) << c.name;
        } else {
            // A failed download must not hand out a path, or a caller could go on to use a file
            // that is not there.
            EXPECT_TRUE(e.path.isEmpty()) << c.name;
            EXPECT_TRUE(leftovers().isEmpty()) << c.name << ": " << leftovers().join(',').toStdString();
        }
    }
    // A redirect to another path of the loopback server is followed.
    server.clear();
    server.route("/f.bin", good);
    LocalHttpServer::Response moved;
    moved.status = 302;
    moved.location = "/f.bin";
    server.route("/old.bin", moved);
    // /old.bin only answers with a 302, so the file can arrive only by way of /f.bin.
    const Ended e = fetch("/old.bin", 2000);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("firmware.bin")});
}

// These addresses are refused by start() itself, through its return value: plain http outside this
// machine, a scheme that is not http, an empty address, and https without a host.
TEST_F(Download, RefusedAddressesStartNothing)
{
    DownloadClient client;
    for (const char* u : {"http://192.0.2.1/a.bin", "ftp://127.0.0.1/a", "", "https://"})
        EXPECT_FALSE(client.start(QUrl(QString::fromLatin1(u)), QStringLiteral("firmware.bin"), 100)) << u;
    // One client was used for all four refusals, and none of them may leave it marked as running.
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
    // The mask drops the file type bits from st_mode and keeps the permission bits alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder now exists with 0755, so this run shows that its mode is set again on a later
    // download and not only when it is first made.
    EXPECT_TRUE(fetch("/f.bin").ok);
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link planted under the file's name is replaced, its target untouched.
    const QString victim = root.filePath(QStringLiteral("victim.txt"));
    fwimage::put(root, QStringLiteral("victim.txt"), "keep me");
    // The file from the download before has to go first: a link can't be created under a name that
    // is taken.
    QFile::remove(folder + QStringLiteral("/firmware.bin"));
    ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("/firmware.bin")));
    EXPECT_TRUE(fetch("/f.bin").ok);
    // Committing has to replace the directory entry itself. Opening the name for writing would
    // follow the link and overwrite the victim, whose content is compared below.
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/firmware.bin")).isSymLink());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me"));

    // A link planted where the folder should be: no download, nothing written through it.
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    // The target really exists, so following the link would work; the refusal can then only be due
    // to the link itself.
    QDir().mkpath(elsewhere);
    const QString linked = root.filePath(QStringLiteral("cache/linked"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    DownloadFolder::setLocationForTests(linked);
    // Without a path the folder object opens the location set just before.
    DownloadFolder planted;
    EXPECT_FALSE(planted.isOpen());
    DownloadClient client;
    EXPECT_FALSE(client.start(url("/f.bin"), QStringLiteral("firmware.bin"), 100));
    // Hidden entries are listed too, because the names of partial files begin with a dot and would
    // otherwise go unseen.
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A plain file where the folder should be.
    const QString file = fwimage::put(root, QStringLiteral("notafolder"), "x");
    EXPECT_FALSE(DownloadFolder(file).isOpen());
    // Names that would leave the folder are refused.
    DownloadFolder::setLocationForTests(folder);
    // Opened only after the location is back on the real folder; with the planted link still set
    // it would not open.
    DownloadFolder ours;
    ASSERT_TRUE(ours.isOpen());
    EXPECT_FALSE(ours.remove(QStringLiteral("../victim.txt")));
    EXPECT_TRUE(QFile::exists(victim));
}

// Each /redir/n sends on to /redir/n-1 and /redir/0 is the file, so the number in the path is the
// number of redirects to follow.
TEST_F(Download, RedirectChainsUpToFiveHopsAreFollowedAndTheSixthIsRefused)
{
    LocalHttpServer::Response file;
    file.body = "image bytes";
    server.route("/redir/0", file);
    for (int n = 1; n <= 6; ++n) {
        LocalHttpServer::Response hop;
        // Odd hops answer 302 and even ones 307, so a longer chain mixes the two.
        hop.status = n % 2 ? 302 : 307;
        hop.body = "moved";
        hop.location = "/redir/" + QByteArray::number(n - 1);
        server.route("/redir/" + QByteArray::number(n), hop);
    }
    // Relative locations resolve against the hop they came from.
    LocalHttpServer::Response relative;
    relative.status = 301;
    // "redir/0" has no leading slash: taken relative to /relative it becomes /redir/0, and the
    // file comes with the second request.
    relative.extraHead = "Location: redir/0\r\n";
    server.route("/relative", relative);
    const struct {
        const char* path;
        bool ok;
        // A chain that is followed costs one request more than it has redirects: /redir/5 makes 5
        // + 1 = 6. /redir/6 also makes 6, for /redir/6 down to /redir/1; the sixth redirect is
        // refused before its target is asked for.
        int requests;
    } cases[] = {
        {"/redir/1", true, 2}, {"/redir/2", true, 3}, {"/redir/5", true, 6}, {"/redir/6", false, 6},
        {"/relative", true, 2},
    };
    for (const auto& c : cases) {
        // The counter runs on across downloads, so it is set back for each row.
        server.requests = 0;
        const Ended e = fetch(c.path);
        ASSERT_TRUE(e.done) << c.path;
        EXPECT_EQ(e.ok, c.ok) << c.path << ": " << DownloadAnswer::describe(e.why).toStdString();
        EXPECT_EQ(e.why, c.ok ? Failure::None : Failure::Redirect) << c.path;
        EXPECT_EQ(server.requests, c.requests) << c.path;
        EXPECT_EQ(leftovers(), c.ok ? QStringList{QStringLiteral("firmware.bin")} : QStringList()) << c.path;
    }
}

TEST_F(Download, ConflictingLengthsAndCompressedBodiesLeaveNothing)
{
    // The body is really 1994 bytes long, so a client that believed the 100 would store a cut file
    // and one that believed the 1994 a whole one. Neither may happen when the two disagree.
    const QByteArray body(1994, 'b');
    // The server's own length is off by default, so the length fields in head are the only ones
    // sent. The coding rows switch it on, since they need a proper length for the coding alone to
    // decide.
    auto with = [&](const QByteArray& head, bool length = false) {
        LocalHttpServer::Response r;
        r.body = body;
        r.contentLength = length;
        r.extraHead = head;
        return r;
    };
    const struct {
        const char* name;
        LocalHttpServer::Response r;
        bool ok;
        Failure why;
    } cases[] = {
        {"two lengths, the first short", with("Content-Length: 100\r\nContent-Length: 1994\r\n"), false, Failure::Length},
        {"two lengths, the first long", with("Content-Length: 1994\r\nContent-Length: 100\r\n"), false, Failure::Length},
        {"a list of lengths", with("Content-Length: 100, 1994\r\n"), false, Failure::Length},
        {"the same length twice", with("Content-Length: 1994\r\nContent-Length: 1994\r\n"), true, Failure::None},
        {"gzip", with("Content-Encoding: gzip\r\n", true), false, Failure::Encoding},
        {"identity", with("Content-Encoding: identity\r\n", true), true, Failure::None},
    };
    for (const auto& c : cases) {
        server.route("/f.bin", c.r);
        const Ended e = fetch("/f.bin", 1 << 20);
        ASSERT_TRUE(e.done) << c.name;
        EXPECT_EQ(e.ok, c.ok) << c.name;
        EXPECT_EQ(e.why, c.why) << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        EXPECT_EQ(leftovers(), c.ok ? QStringList{QStringLiteral("firmware.bin")} : QStringList()) << c.name;
    }
    // The request asks for the body as sent.
    EXPECT_TRUE(server.lastRequest.toLower().contains("accept-encoding: identity\r\n"))
        << server.lastRequest.toStdString();
}

// A server that starts a chunked body and then never ends a chunk-size line:
// the download ends at once, with the answer called malformed, long before any
// time-out, and however fast the bytes come (nothing of the line is kept).
TEST_F(Download, AChunkLineThatNeverEndsIsRefusedAtOnce)
{
    // Ends with the blank line, so what a row adds to it is already part of the chunked body. The
    // last row does not use it, because there the head itself must never end.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        // Sent once, to bring the reader to the line under test; repeat then holds the bytes that
        // keep this line going.
        QByteArray start;
        QByteArray repeat;
    } cases[] = {
        {"a size of endless zeros", head, QByteArray(64 * 1024, '0')},
        {"an extension that never ends", head + "10;ext=", QByteArray(64 * 1024, 'a')},
        {"after a good chunk", head + "4\r\nabcd\r\n10;ext=", QByteArray(64 * 1024, 'a')},
        {"a trailer that never ends", head + "4\r\nabcd\r\n0\r\nX-T: ", QByteArray(64 * 1024, 't')},
        {"a head that never ends", "HTTP/1.1 200 OK\r\nX-Long: ", QByteArray(64 * 1024, 'h')},
    };
    for (const auto& c : cases) {
        LocalHttpServer::Response r;
        r.raw = c.start;
        r.rawRepeat = c.repeat;
        server.route("/f.bin", r);
        // Set back for each row, because the limit on the bytes sent is meant for one download.
        server.rawSent = 0;
        // The editor's own time-outs: only the answer's shape can end this in time.
        DownloadClient client;
        client.setTimeouts({10000, 60000});
        Ended e;
        QObject::connect(&client, &DownloadClient::finished,
                         [&e](bool ok, const QString& p, Failure why) { e = {true, ok, p, why}; });
        ASSERT_TRUE(client.start(url("/f.bin"), QStringLiteral("firmware.bin"), 1 << 20)) << c.name;
        // The wait of 4000 ms is shorter than both time-outs, 10000 and 60000 ms, so an ending
        // within it can't have come from a time-out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return e.done; }, 4000)) << c.name;
        EXPECT_FALSE(e.ok) << c.name;
        EXPECT_EQ(e.why, Failure::Malformed) << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        // Within a few KiB of reading: what the server got out is no more than the sockets' buffers hold.
        EXPECT_LT(server.rawSent, 16 << 20) << c.name;
        EXPECT_TRUE(leftovers().isEmpty()) << c.name;
        client.cancel();
    }
}

// Feeds raw bytes to the reader without a socket and compares the error, the body handed on and
// whether the answer was complete. Lines ending in a bare line feed and interim 100 answers have
// to be read; folded fields and a space before a colon have to be refused.
TEST(HttpAnswerReader, KeepsNoMoreThanItsBoundsAndReadsTheBodyAsFramed)
{
    using E = HttpAnswerReader::Error;
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        // The rows sit right at the limits. 1000000000000000 in hex is 2^60, the smallest size
        // that needs more than 60 bits, and is refused; a 5 behind a long row of zeros is
        // accepted, so the value counts and not the number of digits.
        QByteArray bytes;
        bool close;           // the connection ends after the bytes
        E error;
        QByteArray body;      // what was handed on
        bool done;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, E::None, "hello", true},
        {"until close", "HTTP/1.0 200 OK\r\n\r\nhello", true, E::Unframed, "", false},
        {"chunked with extensions and trailers",
         chunkedHead + "5;a=b\r\nhello\r\n6 \r\n world\r\n0\r\nX-T: 1\r\n\r\n", false, E::None, "hello world", true},
        {"bare line feeds", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n0\n\n", false, E::None,
         "hello", true},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false, E::None, "ok", true},
        {"cut in a chunk", chunkedHead + "5\r\nhel", true, E::Truncated, "hel", false},
        {"cut before the length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, E::Truncated, "hel", false},
        {"chunk size line too long", chunkedHead + QByteArray(HttpAnswerReader::kMaxChunkLineBytes + 1, '0'), false,
         E::ChunkLineTooLong, "", false},
        {"extension too long", chunkedHead + "5;" + QByteArray(HttpAnswerReader::kMaxChunkLineBytes, 'x'), false,
         E::ChunkLineTooLong, "", false},
        {"a size past 60 bits", chunkedHead + "1000000000000000\r\n", false, E::Malformed, "", false},
        {"leading zeros", chunkedHead + "00000000000000000005\r\nhello\r\n0\r\n\r\n", false, E::None, "hello", true},
        {"no size", chunkedHead + ";x\r\n", false, E::Malformed, "", false},
        {"not hex", chunkedHead + "5g\r\n", false, E::Malformed, "", false},
        {"chunk data longer than said", chunkedHead + "2\r\nabc\r\n", false, E::Malformed, "ab", false},
        {"head too large", "HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpAnswerReader::kMaxHeadBytes, 'h'), false,
         E::HeadTooLarge, "", false},
        {"not http", "SSH-2.0-OpenSSH\r\n", false, E::Malformed, "", false},
        {"a folded field", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", false, E::Malformed, "", false},
        {"a space before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\n", false, E::Malformed, "", false},
        {"gzip then chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         false, E::TransferCoding, "", false},
        {"two codings in two fields", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
         false, E::TransferCoding, "", false},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false, E::Length,
         "", false},
    };
    // Each row runs twice, because a socket may split the bytes anywhere. Byte by byte, every line
    // end, chunk size and field is cut at each possible place, and the results must be the same.
    for (const auto& c : cases) {
        // Whole, and one byte at a time.
        for (const qsizetype step : {c.bytes.size(), qsizetype(1)}) {
            HttpAnswerReader r;
            QByteArray body;
            // Appends, since the body may be handed on in many pieces, in the extreme one byte at
            // a time.
            const auto sink = [&body](const char* p, qsizetype n) { body.append(p, n); };
            qsizetype at = 0;
            // Stops as soon as the reader is done, so bytes beyond the announced length are never
            // part of the body: of "helloEXTRA" with length 5 only "hello" is handed on.
            while (at < c.bytes.size() && r.stage() != HttpAnswerReader::Stage::Failed &&
                   r.stage() != HttpAnswerReader::Stage::Done) {
                // The reader may take fewer bytes than it is offered, so the position moves by
                // what it took and the rest is offered again. A negative result means that it has
                // failed.
                const qsizetype took = r.feed(c.bytes.constData() + at, qMin(step, c.bytes.size() - at), sink);
                if (took < 0)
                    break;
                at += took;
                // The reader pauses once the head is complete and goes on only after beginBody().
                // That pause lets a caller judge status and fields before any body byte reaches
                // the sink.
                if (r.stage() == HttpAnswerReader::Stage::HeadRead && !r.beginBody())
                    break;
                // Outside the body a call that takes nothing would be repeated with the same bytes
                // for ever.
                if (took == 0 && r.stage() != HttpAnswerReader::Stage::Body)
                    break;
            }
            // Only the reader can tell whether the end came too early: after "hel" of 5 bytes it
            // turns into Truncated.
            if (c.close)
                r.closed();
            EXPECT_EQ(r.error(), c.error) << c.name << " by " << step << ": " << HttpAnswerReader::describe(r.error());
            // Bytes handed on before an error stay with the sink: "ab" of the chunk that is too
            // long, "hel" of one that is cut. A caller therefore has to throw away what it has
            // stored when the reader fails.
            EXPECT_EQ(body, c.body) << c.name << " by " << step;
            EXPECT_EQ(r.stage() == HttpAnswerReader::Stage::Done, c.done) << c.name << " by " << step;
        }
    }
}

// A body in a coding the editor did not ask for would be stored still coded
// and called complete: it is refused, and nothing is left.
TEST_F(Download, ABodyInACodingNotAskedForIsRefused)
{
    // The length is given explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    const QByteArray coded("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17);
    // Chunk sizes are written in hex, so the 17 bytes are announced as "11"; the chunk of size 0
    // and an empty line end the body.
    const QByteArray chunkedBody = QByteArray::number(coded.size(), 16) + "\r\n" + coded + "\r\n0\r\n\r\n";
    // Stops before the blank line, so that each row can add its own fields and then end the head.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    const struct {
        const char* name;
        QByteArray answer;
        bool ok;
        Failure why;
        QByteArray stored;
    } cases[] = {
        {"gzip, chunked", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunkedBody, false, Failure::Encoding, {}},
        {"gzip and chunked in two fields", ok + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody,
         false, Failure::Encoding, {}},
        {"gzip alone, until the end", ok + "Transfer-Encoding: gzip\r\nConnection: close\r\n\r\n" + coded, false,
         Failure::Encoding, {}},
        {"deflate, chunked", ok + "Transfer-Encoding: deflate, chunked\r\n\r\n" + chunkedBody, false, Failure::Encoding, {}},
        {"chunked with a gzip content coding", ok + "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" + chunkedBody,
         false, Failure::Encoding, {}},
        {"br content coding", ok + "Content-Encoding: br\r\nContent-Length: 17\r\n\r\n" + coded, false, Failure::Encoding, {}},
        {"chunked alone", ok + "Transfer-Encoding: chunked\r\n\r\n" + chunkedBody, true, Failure::None, coded},
        {"Chunked in capitals", ok + "Transfer-Encoding: Chunked\r\n\r\n" + chunkedBody, true, Failure::None, coded},
    };
    // The body is well framed in each row, so framing can't be the reason for a refusal; only the
    // named coding differs.
    for (const auto& c : cases) {
        LocalHttpServer::Response r;
        r.raw = c.answer;
        server.route("/f.bin", r);
        const Ended e = fetch("/f.bin", 1 << 20);
        ASSERT_TRUE(e.done) << c.name;
        EXPECT_EQ(e.ok, c.ok) << c.name;
        EXPECT_EQ(e.why, c.why) << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        EXPECT_EQ(leftovers(), c.ok ? QStringList{QStringLiteral("firmware.bin")} : QStringList()) << c.name;
        if (c.ok) {
            QFile f(e.path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
            // An accepted body is stored byte for byte: bytes that look coded are not unpacked
            // when no field says that they are.
            EXPECT_EQ(f.readAll(), c.stored) << c.name;
        }
    }
}

// Two Locations leave it open where the server meant to send the editor: the answer is malformed.
TEST_F(Download, ARedirectWithTwoLocationsIsRefused)
{
    LocalHttpServer::Response file;
    file.body = "image bytes";
    // Both targets exist, so following either Location would succeed and show up as a stored file.
    server.route("/a.bin", file);
    server.route("/b.bin", file);
    const struct {
        const char* name;
        QByteArray fields;
        bool ok;
        Failure why;
        // 1 means that the redirect was answered but no target was asked for; 2 is the redirect
        // and then the file. The same Location twice is refused, although the same Content-Length
        // twice is accepted.
        int requests;
    } cases[] = {
        {"two different", "Location: /a.bin\r\nLocation: /b.bin\r\n", false, Failure::Malformed, 1},
        {"the same twice", "Location: /a.bin\r\nLocation: /a.bin\r\n", false, Failure::Malformed, 1},
        {"one", "Location: /a.bin\r\n", true, Failure::None, 2},
        {"none", "", false, Failure::Redirect, 1},
    };
    for (const auto& c : cases) {
        LocalHttpServer::Response r;
        r.raw = "HTTP/1.1 302 Found\r\n" + c.fields + "Content-Length: 0\r\nConnection: close\r\n\r\n";
        server.route("/moved", r);
        server.requests = 0;
        const Ended e = fetch("/moved", 1 << 20);
        ASSERT_TRUE(e.done) << c.name;
        EXPECT_EQ(e.ok, c.ok) << c.name;
        EXPECT_EQ(e.why, c.why) << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        EXPECT_EQ(server.requests, c.requests) << c.name;
        EXPECT_EQ(leftovers(), c.ok ? QStringList{QStringLiteral("firmware.bin")} : QStringList()) << c.name;
    }
}

// A download server on a link-local address is refused for that reason, not
// as if no address had been set up.
TEST_F(Download, ALinkLocalServerIsRefusedForWhatItIs)
{
    // Link-local in its three spellings: IPv4, IPv6, and an IPv4 address mapped into IPv6, which
    // has to be unwrapped before it is recognised.
    for (const char* u : {"https://169.254.169.254/prod/kx-264/KX-264.bin", "https://[fe80::1]/prod/kx-264/KX-264.bin",
                          "https://[::ffff:169.254.1.1]/f.bin"}) {
        DownloadClient client;
        client.setTimeouts({2000, 2000});
        Ended e;
        QObject::connect(&client, &DownloadClient::finished,
                         [&e](bool ok, const QString& p, Failure why) { e = {true, ok, p, why}; });
        // The refusal may come from start() itself or later through finished(). Both ways are
        // brought into the same result, so the checks below hold for either.
        if (client.start(QUrl(QString::fromLatin1(u)), QStringLiteral("firmware.bin"), 1 << 20))
            ASSERT_TRUE(QTest::qWaitFor([&] { return e.done; }, 4000)) << u;
        else
            e = {true, false, {}, client.startFailure()};
        EXPECT_FALSE(e.ok) << u;
        EXPECT_EQ(e.why, Failure::NearAddress) << u << ": " << DownloadAnswer::describe(e.why).toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << u;
    }
    // The locale belongs to the whole process and is put back after the loop.
    const QString before = VNLocalizations::currentLocale();
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        const QString text = UpdateCheckFlow::downloadFailedText(Failure::NearAddress, QString());
        // NearAddress and Address must not share one text, or the user would be told to set up an
        // address that is already there.
        EXPECT_NE(text, UpdateCheckFlow::downloadFailedText(Failure::Address, QString())) << locale;
        EXPECT_TRUE(text.contains(VNLocalizations::isChinese() ? QStringLiteral("链路本地") : QStringLiteral("link-local")))
            << text.toStdString();
    }
    VNLocalizations::setCurrentLocale(before);
}

// "https://@host" names no user; the address is built without the "@".
TEST_F(Download, AnEmptyUserPartIsNoPartOfTheAddress)
{
    // An empty user part is accepted and dropped, while a host with a real user name is refused in
    // the tests of the two host settings above.
    AppPreferences::instance().setFileStorageHost(QStringLiteral("https://@files.example.com"));
    EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II Stage")).toString(),
              QStringLiteral("https://files.example.com/prod/kx-264/KX-264.bin"));
    AppPreferences::instance().setFileStorageHost(QStringLiteral("http://@127.0.0.1:8080"));
    EXPECT_EQ(FirmwareUpWidgetState::getFirmwareUpdateUrl(QStringLiteral("Corvane II Stage")).toString(),
              QStringLiteral("http://127.0.0.1:8080/prod/kx-264/KX-264.bin"));
    AppPreferences::instance().setFileStorageHost(QString());
    vn_functions::setUpdateServiceHost(QStringLiteral("https://@updates.example.com"));
    EXPECT_EQ(VersionCheckService::checkUrlFor(QStringLiteral("Corvane II Stage")).toString(),
              QStringLiteral("https://updates.example.com/software_info/tp5/public/index.php?s=/getAppInfo/11/1.0.0"));
    vn_functions::setUpdateServiceHost(QString());
    // The normalised form also has its host in lower case, so that addresses can be compared as
    // text.
    EXPECT_EQ(DownloadAnswer::normalised(QUrl(QStringLiteral("https://@Files.Example.com/a.bin"))).toString(),
              QStringLiteral("https://files.example.com/a.bin"));
    // Fetched as given, without it.
    LocalHttpServer::Response file;
    file.body = "image bytes";
    server.route("/f.bin", file);
    DownloadClient client;
    Ended e;
    QObject::connect(&client, &DownloadClient::finished,
                     [&e](bool ok, const QString& p, Failure why) { e = {true, ok, p, why}; });
    ASSERT_TRUE(client.start(QUrl(QStringLiteral("http://@127.0.0.1:%1/f.bin").arg(server.port())),
                             QStringLiteral("firmware.bin"), 1 << 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.done; }, 4000));
    EXPECT_TRUE(e.ok) << DownloadAnswer::describe(e.why).toStdString();
    // The Host field is made from the address, so an "@" that had survived would show up here.
    EXPECT_TRUE(server.lastRequest.contains(QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(server.port()).toLatin1()))
        << server.lastRequest.toStdString();
}

// A chunked or endless body announces no total, so only the running count can stop it at the cap.
// The test also follows the partial file on disk, to show that the body is written out as it comes
// and not gathered in memory.
TEST_F(Download, AnEndlessBodyStopsAtTheCapWithNothingLeft)
{
    LocalHttpServer::Response endless;
    endless.body = QByteArray(16 * 1024, 'e');
    endless.endless = true;
    server.route("/endless", endless);
    DownloadClient client;
    client.setTimeouts({1500, 1500});
    Ended e;
    qint64 fileBytes = 0;  // what the partial file held at the last progress
    QObject::connect(&client, &DownloadClient::progress, [&](qint64 received, qint64) {
        // Partial files begin with a dot, hence the Hidden filter.
        const QStringList parts = QDir(folder).entryList({QStringLiteral(".part-*")}, QDir::Files | QDir::Hidden);
        // With no partial file, or more than one, fileBytes keeps its old value and the comparison
        // with received then fails, so a wrong number of files is noticed too.
        if (parts.size() == 1)
            fileBytes = QFileInfo(folder + QLatin1Char('/') + parts.first()).size();
        // Bytes reach the file as they arrive, never far behind what was received.
        EXPECT_EQ(fileBytes, received);
    });
    QObject::connect(&client, &DownloadClient::finished,
                     [&e](bool ok, const QString& p, Failure why) { e = {true, ok, p, why}; });
    const qint64 cap = 4 << 20;
    ASSERT_TRUE(client.start(url("/endless"), QStringLiteral("firmware.bin"), cap));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.done; }, 10000));
    EXPECT_EQ(e.why, Failure::TooLarge);
    // The last progress may be up to one read buffer short of the cap, because the piece that
    // crosses it ends the download.
    EXPECT_GT(fileBytes, cap - DownloadClient::kReadBufferBytes);
    // No more than one further read buffer may be taken in beyond the 4 MiB.
    EXPECT_LE(client.answer().received(), cap + DownloadClient::kReadBufferBytes);
    EXPECT_TRUE(leftovers().isEmpty());

    // Cancel acts at once, mid-stream.
    e = {};
    // The same client is used again, so an ended download must leave nothing behind that blocks
    // the next.
    ASSERT_TRUE(client.start(url("/endless"), QStringLiteral("firmware.bin"), cap));
    // Waits for the first bytes, so that the cancel falls within the body and a partial file is
    // being written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.answer().received() > 0; }, 5000));
    client.cancel();
    // The event loop has not turned since cancel(), so finished() must have been emitted from
    // inside that call. Callers have to expect their slot to run before cancel() returns.
    EXPECT_TRUE(e.done);
    EXPECT_EQ(e.why, Failure::Cancelled);
    EXPECT_FALSE(client.isRunning());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(Download, LeftoverPartialFilesGoWhenTheFolderOpensButNotOneBeingWritten)
{
    LocalHttpServer::Response slow;
    slow.body = QByteArray(4000, 's');
    // The server sends 1000 of the 4000 bytes and then goes quiet, which keeps the download
    // running and its partial file in use while the folder is opened a second time.
    slow.stall = true;
    slow.sendOnly = 1000;
    server.route("/slow.bin", slow);
    DownloadClient running;
    running.setTimeouts({3000, 3000});
    ASSERT_TRUE(running.start(url("/slow.bin"), QStringLiteral("firmware.bin"), 1 << 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.answer().received() == 1000; }, 3000));
    // At this moment the folder holds one entry, the partial file of the running download.
    const QStringList live = leftovers();
    ASSERT_EQ(live.size(), 1);
    // Left by an editor that ended mid-download, and a link under a partial name.
    fwimage::put(root, QStringLiteral("cache/downloads/.part-00000000deadbeef"), "cut short");
    // The link's target does not exist. It is the link that has to go, whatever it points to.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("victim")),
                            folder + QStringLiteral("/.part-1111111111111111")));
    fwimage::put(root, QStringLiteral("cache/downloads/Corvane II Editor.pkg"), "a complete file");
    // Opening the folder is what sweeps it; no separate call is needed.
    DownloadFolder reopened;
    ASSERT_TRUE(reopened.isOpen());
    // Two of the four entries go: the cut file and the link. The partial file in use and the
    // complete package stay.
    EXPECT_EQ(reopened.sweptPartials(), 2);
    QStringList want = live;
    want << QStringLiteral("Corvane II Editor.pkg");
    QStringList got = leftovers();
    // The order of a directory listing is not part of what is tested, so both lists are sorted.
    got.sort();
    want.sort();
    EXPECT_EQ(got, want);
    running.cancel();
    // Cancelling removes the running download's own partial file, so only the complete package is
    // left.
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Corvane II Editor.pkg")});
}

// Checks the whole path to the folder, not only its last part: whoever can write to a folder
// further up can swap what lies below it.
TEST_F(Download, EveryFolderOnTheWayMustBeOursOrRootsAndClosedToOthers)
{
    const QString base = root.filePath(QStringLiteral("chain"));
    QDir().mkpath(base);
    // The mode is set after mkpath(), because a new folder's mode is cut by the umask. A group of
    // -1 leaves the group as it is, and giving the folder to the current user is allowed without
    // root.
    auto dir = [&](const QString& name, mode_t mode, uid_t owner = ::geteuid()) {
        const QString p = base + QLatin1Char('/') + name;
        QDir().mkpath(p);
        ::chmod(QFile::encodeName(p).constData(), mode);
        EXPECT_EQ(::chown(QFile::encodeName(p).constData(), owner, gid_t(-1)), 0);
        return p;
    };
    const QString open = dir(QStringLiteral("open"), 0777);
    // Open to all but sticky, as /tmp is: others can add entries but can't rename or delete ours,
    // so it is accepted where plain 0777 is not.
    const QString sticky = dir(QStringLiteral("sticky"), 01777);
    // Write access for the group alone is already enough for a refusal.
    const QString group = dir(QStringLiteral("group"), 0775);
    const QString plain = dir(QStringLiteral("plain"), 0755);
    ASSERT_TRUE(QFile::link(open, base + QStringLiteral("/toOpen")));
    // A relative link, unlike the one above, so the walk has to resolve it against the folder that
    // holds it.
    ASSERT_TRUE(QFile::link(QStringLiteral("plain"), base + QStringLiteral("/toPlain")));
    struct Case {
        QString path;
        bool ok;
        QString where;  // the folder named as unusable
    };
    // The folder to be named is the one at fault: for the link it is the target "open" and not
    // "toOpen", and for open/deeper/still it is "open" and not the first missing part.
    std::vector<Case> cases = {
        {plain + QStringLiteral("/downloads"), true, {}},
        {sticky + QStringLiteral("/downloads"), true, {}},
        {open + QStringLiteral("/downloads"), false, open},
        {group + QStringLiteral("/downloads"), false, group},
        // A link on the way is walked to its target, which is checked the same.
        {base + QStringLiteral("/toPlain/downloads"), true, {}},
        {base + QStringLiteral("/toOpen/downloads"), false, open},
        {open + QStringLiteral("/deeper/still/downloads"), false, open},
    };
    if (::geteuid() == 0) {
        // Only root can give a folder away; then a folder of someone else on the way is refused.
        const QString theirs = dir(QStringLiteral("theirs"), 0755, 65534);
        cases.push_back({theirs + QStringLiteral("/downloads"), false, theirs});
        // Inside a sticky folder, a folder of someone else is refused.
        const QString planted = dir(QStringLiteral("sticky/planted"), 0755, 65534);
        // The mode 0755 is fine here and so is the sticky parent; the owner alone is the reason.
        cases.push_back({planted + QStringLiteral("/downloads"), false, planted});
    }
    for (const Case& c : cases) {
        // The constructor walks the path and makes the missing folders, so whether it refused
        // before making anything can be read off the disk afterwards.
        const DownloadFolder f(c.path);
        EXPECT_EQ(f.isOpen(), c.ok) << c.path.toStdString() << ": " << f.error().toStdString();
        if (!c.ok) {
            EXPECT_EQ(f.errorWhere(), c.where) << c.path.toStdString();
            // Nothing is made below a refused folder.
            EXPECT_FALSE(QFileInfo::exists(c.path)) << c.path.toStdString();
        }
    }
}

// A failure on this machine must be told as such and name the path at fault, so that the user does
// not go looking for a network problem.
TEST_F(Download, LocalFailuresNameTheirRealReason)
{
    LocalHttpServer::Response big;
    big.body = QByteArray(3000, 'x');
    server.route("/big.bin", big);
    DownloadClient client;
    // A folder planted under the file's name.
    QDir().mkpath(folder + QStringLiteral("/firmware.bin"));
    // A file can't take the place of a folder. This is found by start(), before anything is
    // fetched.
    EXPECT_FALSE(client.start(url("/big.bin"), QStringLiteral("firmware.bin"), 1 << 20));
    EXPECT_EQ(client.startFailure(), Failure::Storage);
    EXPECT_EQ(client.failureWhere(), folder + QStringLiteral("/firmware.bin"));
    QString text = UpdateCheckFlow::downloadFailedText(client.startFailure(), client.failureWhere());
    EXPECT_TRUE(text.contains(folder + QStringLiteral("/firmware.bin"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("network"))) << text.toStdString();
    // Cleared away because the fetch further down stores under this same name.
    QDir(folder + QStringLiteral("/firmware.bin")).removeRecursively();

    // A link planted where the download folder should be.
    const QString linked = root.filePath(QStringLiteral("cache/linked"));
    // Nothing exists at the target, so this link is dangling; it has to be reported as the link
    // itself and not as a missing folder.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), linked));
    DownloadFolder::setLocationForTests(linked);
    EXPECT_FALSE(client.start(url("/big.bin"), QStringLiteral("firmware.bin"), 1 << 20));
    EXPECT_EQ(client.startFailure(), Failure::Storage);
    EXPECT_EQ(client.failureWhere(), linked);
    // Set back before fetch(), whose client opens the location again and would fail with Storage
    // instead of TooLarge.
    DownloadFolder::setLocationForTests(folder);

    // Over the cap.
    const Ended e = fetch("/big.bin", 2000);
    EXPECT_EQ(e.why, Failure::TooLarge);
    text = UpdateCheckFlow::downloadFailedText(e.why, QString());
    EXPECT_FALSE(text.contains(QStringLiteral("network"))) << text.toStdString();
    EXPECT_NE(text, UpdateCheckFlow::downloadFailedText(Failure::Storage, QString()));
    // A lost connection is still the network's.
    EXPECT_EQ(UpdateCheckFlow::downloadFailedText(Failure::Transport, QString()), UpdateCheckFlow::downloadFailedText());
    EXPECT_EQ(UpdateCheckFlow::downloadFailedText(Failure::Stalled, QString()), UpdateCheckFlow::downloadFailedText());

    // The image is read through the checked folder, never through a link.
    DownloadFolder f;
    QByteArray bytes;
    fwimage::put(root, QStringLiteral("cache/downloads/a.bin"), "abc");
    // The second argument is the largest size accepted: a 3-byte file passes with 3 and fails with
    // 2.
    EXPECT_EQ(f.read(QStringLiteral("a.bin"), 3, &bytes), DownloadFolder::Read::Ok);
    EXPECT_EQ(bytes, QByteArray("abc"));
    EXPECT_EQ(f.read(QStringLiteral("a.bin"), 2, &bytes), DownloadFolder::Read::TooLarge);
    // On failure the output is emptied, so the "abc" of the read before can't be taken for this
    // one's result.
    EXPECT_TRUE(bytes.isEmpty());
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/a.bin"), folder + QStringLiteral("/l.bin")));
    // The link leads to a readable file in the same folder and is still refused, so being a link
    // is reason enough.
    EXPECT_EQ(f.read(QStringLiteral("l.bin"), 3, &bytes), DownloadFolder::Read::NotAFile);
    EXPECT_EQ(f.read(QStringLiteral("none.bin"), 3, &bytes), DownloadFolder::Read::Missing);
    EXPECT_EQ(f.read(QStringLiteral("../a.bin"), 3, &bytes), DownloadFolder::Read::Unreadable);
}

// Sets up two servers, one with TLS and one on plain http, that send a client back and forth. The
// request counter of the plain one shows whether a refused step down was really never asked for.
TEST_F(Download, AnHttpsChainNeverComesBackOverPlainHttp)
{
    const std::optional<QSslConfiguration> tls = testtls::localhostCertificate(root.path());
    if (!tls)
        GTEST_SKIP() << "no openssl to make a test certificate";
    LocalHttpServer secure(&*tls);
    LocalHttpServer::Response file;
    file.body = "image bytes";
    secure.route("/f.bin", file);
    server.route("/f.bin", file);
    LocalHttpServer::Response down;
    down.status = 302;
    down.location = (server.base() + QStringLiteral("/f.bin")).toLatin1();
    secure.route("/down", down);
    LocalHttpServer::Response along;
    along.status = 307;
    along.location = "/f.bin";
    secure.route("/along", along);

    // Like fetch(), but takes a full address, since fetch() can only reach the plain server of the
    // fixture.
    auto get = [&](const QString& u) {
        DownloadClient client;
        client.setTimeouts({3000, 3000});
        Ended e;
        QObject::connect(&client, &DownloadClient::finished,
                         [&e](bool ok, const QString& p, Failure why) { e = {true, ok, p, why}; });
        if (client.start(QUrl(u), QStringLiteral("firmware.bin"), 1 << 20))
            (void)QTest::qWaitFor([&] { return e.done; }, 8000);
        return e;
    };
    // Not trusted (self-signed): refused, for its certificate.
    Ended e = get(secure.base() + QStringLiteral("/f.bin"));
    EXPECT_TRUE(e.done);
    // Runs before the certificate is made known; after the configuration changes below the same
    // address has to succeed.
    EXPECT_EQ(e.why, Failure::Certificate);

    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    // The certificate is self-signed, so adding it as an authority is enough for the chain to be
    // accepted.
    trusting.addCaCertificate(tls->localCertificate());
    // A process-wide default, so it has to be set before the next client is made and put back at
    // the end.
    QSslConfiguration::setDefaultConfiguration(trusting);
    e = get(secure.base() + QStringLiteral("/f.bin"));
    EXPECT_TRUE(e.ok) << DownloadAnswer::describe(e.why).toStdString();
    e = get(secure.base() + QStringLiteral("/along"));
    EXPECT_TRUE(e.ok) << DownloadAnswer::describe(e.why).toStdString();
    // From https to plain http on the loopback address: refused, nothing asked of it.
    server.requests = 0;
    e = get(secure.base() + QStringLiteral("/down"));
    EXPECT_TRUE(e.done);
    EXPECT_EQ(e.why, Failure::Redirect);
    EXPECT_EQ(server.requests, 0);
    EXPECT_TRUE(leftovers().isEmpty());

    // A chain that started on plain http here, went to https, and comes back down: refused
    // at the step down, whatever the start was.
    LocalHttpServer::Response up;
    up.status = 302;
    // The chain runs /up on plain http, /down on https, then /f.bin on plain http. The start on
    // this machine would allow plain loopback; the https hop in between takes that away.
    up.location = (secure.base() + QStringLiteral("/down")).toLatin1();
    server.route("/up", up);
    server.requests = 0;
    e = get(server.base() + QStringLiteral("/up"));
    EXPECT_TRUE(e.done);
    EXPECT_EQ(e.why, Failure::Redirect) << DownloadAnswer::describe(e.why).toStdString();
    // The one request is for /up; /f.bin on the same server would have been the second.
    EXPECT_EQ(server.requests, 1) << "only the first hop reached the plain http server";
    EXPECT_TRUE(leftovers().isEmpty());
    // The version check follows the same rule.
    LocalHttpServer::Response answer;
    answer.body = R"({"code":200,"data":[]})";
    server.route("/check", answer);
    LocalHttpServer::Response checkDown;
    checkDown.status = 302;
    checkDown.location = (server.base() + QStringLiteral("/check")).toLatin1();
    secure.route("/check-down", checkDown);
    LocalHttpServer::Response checkUp;
    checkUp.status = 302;
    checkUp.location = (secure.base() + QStringLiteral("/check-down")).toLatin1();
    server.route("/check-up", checkUp);
    // The same three steps for the version check: /check-up, /check-down, then /check, which would
    // give a good answer if it were asked.
    VersionCheckService check;
    QString failed;
    bool finished = false;
    QObject::connect(&check, &VersionCheckService::failed, [&](const QString& why) { failed = why; });
    QObject::connect(&check, &VersionCheckService::finished, [&](const VersionCheckResult&) { finished = true; });
    server.requests = 0;
    ASSERT_TRUE(check.start(QUrl(server.base() + QStringLiteral("/check-up")), QStringLiteral("V1.0.4")));
    // Waits for either ending, so that a check which wrongly succeeds shows at once and not as a
    // wait that runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished || !failed.isEmpty(); }, 8000));
    EXPECT_FALSE(finished);
    EXPECT_EQ(failed, QStringLiteral("redirect refused"));
    EXPECT_EQ(server.requests, 1);
    QSslConfiguration::setDefaultConfiguration(before);
}

// Runs the current test again in new namespaces made by `unshare` with `args`, after
// `setup` ran there; the child sees VN_TEST_IN_NAMESPACE. Empty when no such
// namespace can be made here (the caller skips), else the child's exit code and output.
std::optional<std::pair<int, QString>> runInNamespace(const QStringList& args, const QString& setup)
{
    // Looked up on the PATH first: the tool may not be installed, which leads to a skipped test
    // and not to a failed one.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || ::geteuid() != 0)
        return std::nullopt;
    QProcess probe;
    // Runs the setup alone as a trial. If it fails, the machine can't offer the namespace and the
    // caller skips; after it has passed, a non-zero exit is put down to the test itself.
    probe.start(unshare, args + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), setup});
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return std::nullopt;
    // The suite and name of the running test form the filter, so the child runs just this one
    // test.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this mark the child would take the outer branch as well and start another child,
    // without end.
    env.insert(QStringLiteral("VN_TEST_IN_NAMESPACE"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Both outputs go into one channel, so a single readAll() gives the caller the messages in
    // order.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The first word after the script becomes $0, the test binary, and the rest becomes $@, the
    // filter. exec puts the test in the place of the shell, so it keeps what setup exported and
    // its exit code comes back unchanged.
    child.start(unshare, args + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), setup + QStringLiteral(" && exec \"$0\" \"$@\""),
                                            QCoreApplication::applicationFilePath(), filter});
    // A child that hangs is stopped after 50 s and reported as -1, so the outer test fails with
    // the output so far and does not hang too.
    if (!child.waitForFinished(50000)) {
        child.kill();
        child.waitForFinished(5000);
        return std::make_pair(-1, QStringLiteral("the child did not end in time\n") + QString::fromLocal8Bit(child.readAll()));
    }
    // After a crash the exit code means nothing, so -1 takes its place and the caller's comparison
    // with 0 fails.
    return std::make_pair(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
                          QString::fromLocal8Bit(child.readAll()));
}

// Asks only whether the variable is set, not for its value.
bool inNamespace() { return qEnvironmentVariableIsSet("VN_TEST_IN_NAMESPACE"); }

// An address that is not this machine's, put on the loopback device of a network
// namespace made for this test only: it stands for a server elsewhere.
constexpr const char* kElsewhere = "198.18.0.1";

// Runs in two halves. The outer run starts the child and passes on its result; the child has two
// TLS servers, one on loopback and one on the address that stands for elsewhere, and tries to get
// from the second to the first.
TEST_F(Download, AHopToThisMachineByAnyNameIsRefusedUnlessTheChainStartedHere)
{
    if (!inNamespace()) {
        // In a new network namespace even the loopback device is down, so it is brought up before
        // the extra address is put on it.
        const auto ran = runInNamespace({QStringLiteral("-n")},
                                        QStringLiteral("ip link set lo up && ip addr add %1/32 dev lo").arg(QLatin1String(kElsewhere)));
        if (!ran)
            GTEST_SKIP() << "needs root and a network namespace (unshare -n, ip) for an address that stands for elsewhere";
        EXPECT_EQ(ran->first, 0) << ran->second.toStdString();
        return;
    }
    // This machine's own name, as the system resolves it.
    const QString me = QHostInfo::localHostName().toLower();
    const QHostInfo mine = QHostInfo::fromName(me);
    const bool nameIsHere = !mine.addresses().isEmpty() && std::all_of(mine.addresses().begin(), mine.addresses().end(),
                                                                       [](const QHostAddress& a) { return a.isLoopback(); });
    // The certificate also has to cover the machine's own name and both addresses, because the
    // client connects to each of them.
    const std::optional<QSslConfiguration> tls = testtls::localhostCertificate(
        root.path(), QStringLiteral(",DNS:%1,IP:127.0.0.1,IP:%2").arg(me, QLatin1String(kElsewhere)));
    ASSERT_TRUE(tls.has_value());
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(tls->localCertificate());
    QSslConfiguration::setDefaultConfiguration(trusting);

    // Two servers with a counter each: here.requests answers the main question, whether anything
    // reached loopback.
    LocalHttpServer here(&*tls);  // the loopback listener
    LocalHttpServer elsewhere(&*tls, QHostAddress(QString::fromLatin1(kElsewhere)));
    LocalHttpServer::Response file;
    file.body = "image bytes";
    here.route("/f.bin", file);
    elsewhere.route("/f.bin", file);
    LocalHttpServer::Response answer;
    answer.body = R"({"code":200,"data":[]})";
    here.route("/check", answer);
    elsewhere.route("/check", answer);
    const QString port = QString::number(here.port());
    // Spellings of this machine that a plain text comparison would miss: a trailing dot, capitals,
    // and a name below localhost. The %1 is filled with the port later.
    QStringList targets = {QStringLiteral("https://localhost.:%1"), QStringLiteral("https://127.0.0.1.:%1"),
                           QStringLiteral("https://LOCALHOST:%1"), QStringLiteral("https://foo.localhost.:%1")};
    // The machine's own name is added only where it resolves to loopback addresses; elsewhere it
    // may not resolve or may lead to another address.
    if (nameIsHere)
        targets << QStringLiteral("https://") + me + QStringLiteral(":%1") << QStringLiteral("https://") + me +
                                                                                 QStringLiteral(".:%1");
    // Sets the route anew for each target, so one path on the outside server serves all of them in
    // turn.
    auto redirectTo = [&](const QByteArray& route, const QString& to) {
        LocalHttpServer::Response r;
        r.status = 302;
        r.location = to.toLatin1();
        elsewhere.route(route, r);
    };
    auto get = [&](const QString& u) {
        DownloadClient client;
        client.setTimeouts({4000, 4000});
        Ended e;
        QObject::connect(&client, &DownloadClient::finished,
                         [&e](bool ok, const QString& p, Failure why) { e = {true, ok, p, why}; });
        if (client.start(QUrl(u), QStringLiteral("firmware.bin"), 1 << 20))
            (void)QTest::qWaitFor([&] { return e.done; }, 10000);
        return e;
    };
    // The server elsewhere serves, and sends on elsewhere.
    redirectTo("/along", elsewhere.base() + QStringLiteral("/f.bin"));
    // A control: an outside chain that stays outside succeeds, so the failures in the loop below
    // come from the target and not from the servers or the certificate.
    Ended e = get(elsewhere.base() + QStringLiteral("/along"));
    EXPECT_TRUE(e.ok) << DownloadAnswer::describe(e.why).toStdString();
    for (const QString& target : targets) {
        // Adds the target to each failure message inside the loop, where the line alone would not
        // tell which one it was.
        SCOPED_TRACE(target.arg(port).toStdString());
        redirectTo("/here", target.arg(port) + QStringLiteral("/f.bin"));
        here.requests = 0;
        e = get(elsewhere.base() + QStringLiteral("/here"));
        EXPECT_TRUE(e.done);
        // Only the failure is compared and not its kind; the counter below carries the proof.
        EXPECT_FALSE(e.ok);
        EXPECT_EQ(here.requests, 0) << "the loopback listener was reached";
        EXPECT_TRUE(leftovers().isEmpty());
        // The version check the same.
        redirectTo("/check-here", target.arg(port) + QStringLiteral("/check"));
        VersionCheckService check;
        // ended is set by both signals and good by a finished check alone, so the wait ends either
        // way and the two can be told apart.
        bool ended = false, good = false;
        QObject::connect(&check, &VersionCheckService::failed, [&](const QString&) { ended = true; });
        QObject::connect(&check, &VersionCheckService::finished, [&](const VersionCheckResult&) { ended = good = true; });
        ASSERT_TRUE(check.start(QUrl(elsewhere.base() + QStringLiteral("/check-here")), QStringLiteral("V1.0.4")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
        EXPECT_FALSE(good);
        EXPECT_EQ(here.requests, 0) << "the loopback listener was reached by the check";
    }
    // A chain that started here by this machine's name may come back here.
    if (nameIsHere) {
        LocalHttpServer::Response back;
        back.status = 302;
        back.location = QStringLiteral("https://localhost:%1/f.bin").arg(port).toLatin1();
        here.route("/back", back);
        // The starting name resolves to loopback, which makes this a chain from this machine; the
        // redirect to localhost, refused above, is then allowed.
        e = get(QStringLiteral("https://") + me + QStringLiteral(":%1/back").arg(port));
        EXPECT_TRUE(e.ok) << DownloadAnswer::describe(e.why).toStdString();
    }
    QSslConfiguration::setDefaultConfiguration(before);
}

// Also runs in two halves: the outer run has a tiny disk mounted in a mount namespace and the
// child downloads onto it. The mount exists only in that namespace, so it does not have to be
// undone.
TEST_F(Download, AFullDiskIsNamedAsSuch)
{
    if (!inNamespace()) {
        const QString disk = root.filePath(QStringLiteral("small"));
        ASSERT_TRUE(QDir().mkpath(disk));
        // The child's fixture has its own root folder and can't know this path, so the setup
        // exports it. The mode 0755 keeps the mount point closed to others, which the check of
        // each folder on the way asks for.
        const auto ran = runInNamespace(
            {QStringLiteral("-m")},
            QStringLiteral("mount -t tmpfs -o size=64k,mode=0755 tmpfs '%1' && export VN_TEST_SMALL_DISK='%1'").arg(disk));
        if (!ran)
            GTEST_SKIP() << "needs root and a mount namespace (unshare -m) for a small disk";
        EXPECT_EQ(ran->first, 0) << ran->second.toStdString();
        return;
    }
    const QString disk = qEnvironmentVariable("VN_TEST_SMALL_DISK");
    ASSERT_FALSE(disk.isEmpty());
    // Changed together with the location, so that the checks and the message text below look at
    // the small disk.
    folder = disk + QStringLiteral("/downloads");
    DownloadFolder::setLocationForTests(folder);
    LocalHttpServer::Response big;
    // 512 KiB don't fit on the 64 KiB disk but stay below the 1 MiB cap, so the disk fills up
    // before the cap could end the download.
    big.body = QByteArray(512 * 1024, 'f');
    big.contentType = "application/octet-stream";
    server.route("/big.bin", big);
    const Ended e = fetch("/big.bin", 1 << 20);
    ASSERT_TRUE(e.done);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.why, Failure::NoSpace) << DownloadAnswer::describe(e.why).toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    // Said as it is, in both languages, with the folder.
    const QString before = VNLocalizations::currentLocale();
    for (const char* locale : {"en_US", "zh_CN"}) {
        VNLocalizations::setCurrentLocale(QString::fromLatin1(locale));
        const QString text = UpdateCheckFlow::downloadFailedText(e.why, folder);
        // A full disk needs a text of its own, apart from the general one for storage failures.
        EXPECT_NE(text, UpdateCheckFlow::downloadFailedText(Failure::Storage, folder)) << locale;
        EXPECT_TRUE(text.contains(folder)) << locale;
        EXPECT_TRUE(text.contains(VNLocalizations::isChinese() ? QStringLiteral("磁盘空间已满")
                                                               : QStringLiteral("no space left")))
            << text.toStdString();
    }
    VNLocalizations::setCurrentLocale(before);
}

// Two writers in one folder, each opening the folder (which sweeps unheld
// partial files) as often as it can: no partial file is ever swept from under
// the download that writes it.
TEST_F(Download, APartialFileIsNeverSeenUnlocked)
{
    // Makes the folder before the second thread starts, so that both threads only ever open an
    // existing one.
    ASSERT_TRUE(DownloadFolder(folder).isOpen());
    // Shared by the two threads, hence atomic; lost and made belong to the main thread alone.
    std::atomic<bool> done{false};
    std::atomic<int> sweeps{0};
    std::thread sweeper([&] {
        while (!done.load()) {
            // Made anew in each turn, because the sweep is part of opening the folder.
            DownloadFolder other(folder);
            sweeps += other.sweptPartials();
        }
    });
    int lost = 0, made = 0;
    QElapsedTimer clock;
    clock.start();
    DownloadFolder mine(folder);
    // Ends after 20000 files or 4 seconds, whichever comes first, so a slow disk only lowers the
    // number of tries.
    while (made < 20000 && clock.elapsed() < 4000) {
        QString part;
        // A negative descriptor means that no file was made; otherwise part holds the name that
        // commit() needs.
        const int fd = mine.createPartial(&part);
        ++made;
        // The order matters: nothing is written to a bad descriptor, and nothing is committed
        // after a failed write. A partial file swept in between makes commit() fail and counts as
        // lost.
        if (fd < 0 || ::write(fd, "x", 1) != 1 || !mine.commit(part, QStringLiteral("firmware.bin")))
            ++lost;
        // The descriptor belongs to the caller and is closed here whether or not the commit
        // worked; otherwise thousands of turns would use them up.
        if (fd >= 0)
            ::close(fd);
    }
    // Has to come before join(), which would otherwise wait for ever.
    done = true;
    sweeper.join();
    EXPECT_EQ(lost, 0) << made << " downloads, " << sweeps.load() << " swept";
    // Stricter than lost alone: no dead partial file is left in this folder, so any sweep at all
    // means that one in use was taken for dead.
    EXPECT_EQ(sweeps.load(), 0);
}

// Adds the shared UpdateCheckFlow to the download tests. That object outlives each test, so what a
// test leaves running or set would reach the next one.
class Flow : public Download {
protected:
    void SetUp() override
    {
        // The base goes first, so that its setup is complete before anything is added to it.
        Download::SetUp();
        vn_functions::setUpdateServiceHost(server.base());
    }
    void TearDown() override
    {
        // Cancelled before the base is torn down, while the folder and the server of a download
        // still under way exist.
        UpdateCheckFlow::instance().cancelDownload();
        vn_functions::setUpdateServiceHost(QString());
        Download::TearDown();
    }
};

// Takes one flow through three downloads: one with a known total that is cancelled, one without a
// total, and one that completes. Along the way it checks that a second start is turned away.
TEST_F(Flow, ProgressCancelAndOneFlowAtATime)
{
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    LocalHttpServer::Response slow;
    slow.body = QByteArray(4000, 'x');
    slow.stall = true;
    // 1000 of 4000 bytes hold the progress at exactly 25 percent for as long as the test needs.
    slow.sendOnly = 1000;
    server.route("/slow.bin", slow);
    std::vector<std::pair<bool, QString>> ended;
    // The receiver of the connection: when it goes at the end of the test the connection goes too,
    // so the flow can't later call a lambda that refers to dead locals.
    QObject probe;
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
    EXPECT_EQ(server.requests, requests);
    flow.cancelDownload();
    // Checked right after the cancel without turning the event loop, so the end is signalled from
    // inside cancelDownload(), exactly once.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].first);
    EXPECT_FALSE(flow.isRunning());
    // The completion callback belongs to success alone; a cancelled download tells of its end only
    // through downloadEnded.
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(leftovers().isEmpty());

    // No total announced (chunked): the progress is indeterminate and names the amount received.
    slow.chunked = true;
    server.route("/slow.bin", slow);
    ASSERT_TRUE(flow.download(UpdateCheckFlow::Kind::Firmware, url("/slow.bin"), QStringLiteral("firmware.bin"), 1 << 20, {}));
    // Without a total there is no percentage to wait for, so the text with the amount is what
    // shows that data has come.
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
    // Gives a second completion, queued by mistake, the time to arrive before the count is
    // compared.
    QTest::qWait(20);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(got, folder + QStringLiteral("/firmware.bin"));
    EXPECT_DOUBLE_EQ(flow.downloadProgress()->progress(), 100.0);
    EXPECT_FALSE(flow.isRunning());
}

// Accepts the offer of a new editor and checks that the download is only saved: the launcher must
// not be called and the file must not be executable.
TEST_F(Flow, AnInstallerIsSavedAndNeverOpenedUnverified)
{
    // The address of the installer is built from this setting, so it has to be in place before
    // installerUrl() is called on the next lines.
    AppPreferences::instance().setFileStorageHost(server.base());
    LocalHttpServer::Response installer;
    installer.body = "#!/bin/sh\ntouch pwned\n";
    // Without scheme and authority, and in its encoded form, the address is just the path that the
    // request asks for, so the route matches it.
    server.route(UpdateCheckFlow::installerUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), installer);
    int launched = 0;
    // Puts a counter in the place of the real launcher, so a launch would be noticed and nothing
    // would be run.
    UpdateCheckFlow::setInstallerLauncher([&](const QString&) { ++launched; });
    UpdateCheckFlow& flow = UpdateCheckFlow::instance();
    bool ended = false;
    QObject probe;
    // Takes over the result itself, so a failed download leaves ended false and shows as a wait
    // that runs out.
    QObject::connect(&flow, &UpdateCheckFlow::downloadEnded, &probe, [&](bool ok, const QString&) { ended = ok; });
    flow.acceptEditorOffer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 3000));
    // Goes on turning the event loop after the end, so that a launch which is delayed by a timer
    // would still be counted.
    QTest::qWait(1200);
    EXPECT_EQ(launched, 0);
    const QFileInfo saved(folder + QLatin1Char('/') + UpdateCheckFlow::installerFileName());
    EXPECT_TRUE(saved.isFile());
    EXPECT_FALSE(saved.isExecutable());
    // The launcher is static and the lambda refers to a local counter, so it must be taken out
    // before the test returns.
    UpdateCheckFlow::setInstallerLauncher({});
    AppPreferences::instance().setFileStorageHost(QString());
}

}  // namespace

// Keeps one application object and one set of preferences for the whole run. A child started by
// runInNamespace() comes through here as well, with a filter on its command line that picks a
// single test.
int main(int argc, char** argv)
{
    // Made first, because the clients, timers and servers of the tests need an application with an
    // event loop.
    QApplication app(argc, argv);
    // Stands before the first test and lives until the last has returned, since many tests write
    // to AppPreferences.
    PrivatePreferences prefs;
    ::testing::InitGoogleTest(&argc, argv);
    // The exit code is 0 only if no test failed; runInNamespace() hands this value on to the outer
    // run.
    return RUN_ALL_TESTS();
}
