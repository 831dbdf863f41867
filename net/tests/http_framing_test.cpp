// How the end of an answer is told. A body is whole only when its framing
// says so (Content-Length, or chunked up to its last chunk), never because the
// connection ended: a server that sends neither is refused at its head, over
// plain http and over TLS, for downloads and for the version check alike. The
// reader's bounds (one budget for the head and the trailers) and its field
// rules, against answers built to break them.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "DownloadFolderFixture.h"
#include "LocalHttpServer.h"
#include "TestCertificate.h"
#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "net/DownloadAnswer.h"
#include "net/DownloadClient.h"
#include "net/DownloadFolder.h"
#include "net/HttpAnswerReader.h"
#include "res/VNLocalizations.h"

namespace {

using Failure = DownloadAnswer::Failure;
using E = HttpAnswerReader::Error;

struct Read {
    E error = E::None;
    QByteArray body;
    bool done = false;
    bool headRead = false;
    qsizetype taken = 0;  // bytes the reader took before it stopped
};

// Feeds the bytes in slices of `step`, begins the body at the end of the
// head, and tells the reader of the connection's end when `close`.
Read readAnswer(const QByteArray& bytes, qsizetype step, bool close)
{
    HttpAnswerReader r;
    Read out;
    const auto sink = [&out](const char* p, qsizetype n) { out.body.append(p, n); };
    qsizetype at = 0;
    while (at < bytes.size() && r.stage() != HttpAnswerReader::Stage::Failed &&
           r.stage() != HttpAnswerReader::Stage::Done) {
        const qsizetype took = r.feed(bytes.constData() + at, qMin(step, bytes.size() - at), sink);
        if (took < 0)
            break;
        at += took;
        if (r.stage() == HttpAnswerReader::Stage::HeadRead) {
            out.headRead = true;
            if (!r.beginBody())
                break;
        }
        if (took == 0 && r.stage() != HttpAnswerReader::Stage::Body)
            break;
    }
    if (close && r.stage() != HttpAnswerReader::Stage::Failed)
        r.closed();
    out.error = r.error();
    out.done = r.stage() == HttpAnswerReader::Stage::Done;
    out.headRead = out.headRead || r.headComplete();
    out.taken = at;
    return out;
}

struct ReaderCase {
    const char* name;
    QByteArray bytes;
    bool close;
    E error;
    QByteArray body;
    bool done;
};

void expectReads(const ReaderCase& c)
{
    // Whole, one byte at a time, and in odd slices: the cut never changes the verdict.
    for (const qsizetype step : {c.bytes.size(), qsizetype(1), qsizetype(7)}) {
        const Read r = readAnswer(c.bytes, step, c.close);
        EXPECT_EQ(r.error, c.error) << c.name << " by " << step << ": " << HttpAnswerReader::describe(r.error);
        EXPECT_EQ(r.body, c.body) << c.name << " by " << step;
        EXPECT_EQ(r.done, c.done) << c.name << " by " << step;
    }
}

const QByteArray kOk = "HTTP/1.1 200 OK\r\n";
const QByteArray kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";

TEST(HttpFraming, ABodyIsWholeOnlyWhenItsFramingSaysSo)
{
    const ReaderCase cases[] = {
        // Neither length nor chunks: whatever follows, and however the connection ends, refused at the head.
        {"no length, the connection closed", kOk + "Connection: close\r\n\r\nhello", true, E::Unframed, "", false},
        {"no length, cut halfway", kOk + "Connection: close\r\n\r\nhel", true, E::Unframed, "", false},
        {"no length, the connection still open", kOk + "\r\nhello", false, E::Unframed, "", false},
        {"HTTP/1.0 without a length", "HTTP/1.0 200 OK\r\n\r\nhello", true, E::Unframed, "", false},
        // The controls.
        {"a length", kOk + "Content-Length: 5\r\n\r\nhello", false, E::None, "hello", true},
        {"HTTP/1.0 with a length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, E::None, "hello", true},
        {"chunked", kChunked + "3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", false, E::None, "hello", true},
        {"shorter than its length", kOk + "Content-Length: 5\r\n\r\nhel", true, E::Truncated, "hel", false},
        {"chunked, cut in a chunk", kChunked + "5\r\nhel", true, E::Truncated, "hel", false},
        {"chunked, cut before the last chunk", kChunked + "5\r\nhello\r\n", true, E::Truncated, "hello", false},
        // Both framings: chunked wins, whichever comes first and whatever the length says.
        {"a short length, then chunked", kOk + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         false, E::None, "hello", true},
        {"chunked, then a long length",
         kOk + "Transfer-Encoding: chunked\r\nContent-Length: 100\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true, E::None, "hello",
         true},
        {"a length of 0 and chunked", kOk + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
         false, E::None, "ok", true},
    };
    for (const ReaderCase& c : cases)
        expectReads(c);
}

// n lines "X-Fill-k: hhh…" of `width` bytes each, CRLF included.
QByteArray fieldLines(int n, int width)
{
    QByteArray out;
    for (int k = 0; k < n; ++k) {
        QByteArray line = "X-Fill-" + QByteArray::number(k) + ": ";
        line += QByteArray(width - line.size() - 2, 'h') + "\r\n";
        out += line;
    }
    return out;
}

// n lines "X-T: t" of 8 bytes each, CRLF included.
QByteArray shortLines(int n) { return QByteArray("X-T: t\r\n").repeated(n); }

TEST(HttpFraming, HeadAndTrailersDrawOnOneBudget)
{
    const qsizetype budget = HttpAnswerReader::kMaxHeadBytes;
    // Lines short enough each, few enough for the field count, too many bytes together.
    const int wide = 400;
    const int overHead = int(budget / wide) + 2;
    ASSERT_LT(overHead, HttpAnswerReader::kMaxFields);
    const int underHead = int((budget - 200) / wide);
    const QByteArray lengthOk = "Content-Length: 2\r\n";
    const QByteArray trailerStart = kChunked + "2\r\nok\r\n0\r\n";
    // Short trailer lines: each is far below the budget, together they pass it.
    const int overTrailers = int(budget / 8) + 2;
    const int underTrailers = int((budget - trailerStart.size() - 16) / 8);
    const ReaderCase cases[] = {
        {"a head of many lines past the budget", kOk + lengthOk + fieldLines(overHead, wide) + "\r\nok", false,
         E::HeadTooLarge, "", false},
        {"a head of many lines within it", kOk + lengthOk + fieldLines(underHead, wide) + "\r\nok", false, E::None,
         "ok", true},
        {"many short trailer lines past the budget", trailerStart + shortLines(overTrailers) + "\r\n", false,
         E::HeadTooLarge, "ok", false},
        {"many short trailer lines within it", trailerStart + shortLines(underTrailers) + "\r\n", false,
         E::None, "ok", true},
        // What the head took is gone for the trailers.
        {"a head and trailers each within it, together past it",
         kOk + "Transfer-Encoding: chunked\r\n" + fieldLines(int(budget / 2 / wide) + 1, wide) + "\r\n2\r\nok\r\n0\r\n" +
             fieldLines(int(budget / 2 / wide) + 1, wide) + "\r\n",
         false, E::HeadTooLarge, "ok", false},
    };
    for (const ReaderCase& c : cases)
        expectReads(c);

    // An endless run of short trailer lines: refused once the budget is spent,
    // with no more than the budget (and the bytes before the trailers) taken.
    const QByteArray endless = trailerStart + shortLines(3 * overTrailers);
    const Read r = readAnswer(endless, 4096, false);
    EXPECT_EQ(r.error, E::HeadTooLarge);
    EXPECT_LE(r.taken, budget + 4096);
}

TEST(HttpFraming, AFieldValueWithNulOrABareCrAndABadTrailerNameAreRefused)
{
    const QByteArray two = "Content-Length: 2\r\n";
    const QByteArray nul("X-Nul: a\0b\r\n", 12);
    const QByteArray trailerNul("X-Nul: a\0b\r\n", 12);
    const ReaderCase cases[] = {
        {"NUL in a head field's value", kOk + nul + two + "\r\nok", false, E::Malformed, "", false},
        {"a bare CR in a head field's value", kOk + "X-Cr: a\rb\r\n" + two + "\r\nok", false, E::Malformed, "", false},
        {"a CR before the line's own CR", kOk + "X-Cr: a\r\r\n" + two + "\r\nok", false, E::Malformed, "", false},
        {"a bare CR hiding a second field", kOk + "X-Cr: a\rContent-Length: 9\r\n" + two + "\r\nok", false,
         E::Malformed, "", false},
        {"NUL in a trailer's value", kChunked + "2\r\nok\r\n0\r\n" + trailerNul + "\r\n", false, E::Malformed, "ok",
         false},
        {"a bare CR in a trailer's value", kChunked + "2\r\nok\r\n0\r\nX-T: a\rb\r\n\r\n", false, E::Malformed, "ok",
         false},
        {"a trailer name with a space", kChunked + "2\r\nok\r\n0\r\nX T: 1\r\n\r\n", false, E::Malformed, "ok", false},
        {"a space before a trailer's colon", kChunked + "2\r\nok\r\n0\r\nX-T : 1\r\n\r\n", false, E::Malformed, "ok",
         false},
        {"a trailer name that is no token", kChunked + "2\r\nok\r\n0\r\nX(T): 1\r\n\r\n", false, E::Malformed, "ok",
         false},
        {"a trailer without a name", kChunked + "2\r\nok\r\n0\r\n: 1\r\n\r\n", false, E::Malformed, "ok", false},
        {"a folded trailer", kChunked + "2\r\nok\r\n0\r\nX-T: 1\r\n 2\r\n\r\n", false, E::Malformed, "ok", false},
        // The controls: a tab and other bytes in values, lines ended by CRLF or LF alone, a good trailer.
        {"a tab and high bytes in a value", kOk + "X-V: a\tb \xe4\xb8\xad\r\n" + two + "\r\nok", false, E::None, "ok",
         true},
        {"lines ended by LF alone", "HTTP/1.1 200 OK\nX-V: a\n" + two.chopped(2) + "\n\nok", false, E::None, "ok", true},
        {"a good trailer", kChunked + "2\r\nok\r\n0\r\nX-T: 1\r\nChecksum: abc\r\n\r\n", false, E::None, "ok", true},
    };
    for (const ReaderCase& c : cases)
        expectReads(c);
}

// 1994 bytes, as the installer in the issue: the first half differs from the second.
QByteArray fileBody()
{
    QByteArray b;
    for (int i = 0; b.size() < 1994; ++i)
        b += QByteArray::number(i) + (i % 10 == 9 ? '\n' : ' ');
    return b.left(1994);
}

class HttpFramingNet : public DownloadFolderFixture {
protected:
    struct Ended {
        bool done = false, ok = false;
        QString path;
        Failure why = Failure::None;
        QByteArray file;
    };
    Ended download(const QString& url)
    {
        DownloadClient client;
        // A long receive time-out: an answer that is not ended by its framing must end otherwise.
        client.setTimeouts({3000, 20000});
        Ended e;
        QObject::connect(&client, &DownloadClient::finished, [&e](bool ok, const QString& p, Failure why) {
            e.done = true;
            e.ok = ok;
            e.path = p;
            e.why = why;
        });
        if (!client.start(QUrl(url), QStringLiteral("Corvane II Editor.pkg"), 1 << 20))
            return e;
        (void)QTest::qWaitFor([&] { return e.done; }, 8000);
        if (e.ok) {
            QFile f(e.path);
            if (f.open(QIODevice::ReadOnly))
                e.file = f.readAll();
        }
        return e;
    }

    // Every case of framingCases() served by `server`: either the whole body
    // lands in the file, or the download fails for its reason and leaves nothing.
    void runFramingCases(LocalHttpServer& server, const char* over);
};

struct NetCase {
    const char* name;
    LocalHttpServer::Response r;
    std::vector<Failure> why;  // None: complete; more than one: how a cut shows depends on timing
};

std::vector<NetCase> framingCases()
{
    const QByteArray body = fileBody();
    LocalHttpServer::Response base;
    base.body = body;
    base.contentType = "application/octet-stream";
    auto with = [&](auto change) {
        LocalHttpServer::Response r = base;
        change(r);
        return r;
    };
    const qsizetype half = 997;
    return {
        {"no length, whole, clean close", with([](auto& r) { r.contentLength = false; }), {Failure::Unframed}},
        {"no length, cut halfway, clean close", with([&](auto& r) { r.contentLength = false; r.sendOnly = half; }),
         {Failure::Unframed}},
        {"no length, cut halfway, dropped", with([&](auto& r) {
             r.contentLength = false;
             r.sendOnly = half;
             r.dropAtCut = true;
         }),
         {Failure::Unframed}},
        {"HTTP/1.0, no length", with([](auto& r) { r.http10 = true; r.contentLength = false; }), {Failure::Unframed}},
        {"HTTP/1.0, no length, cut halfway",
         with([&](auto& r) { r.http10 = true; r.contentLength = false; r.sendOnly = half; }), {Failure::Unframed}},
        // The controls.
        {"a length", base, {Failure::None}},
        {"HTTP/1.0 with a length", with([](auto& r) { r.http10 = true; }), {Failure::None}},
        {"chunked", with([](auto& r) { r.chunked = true; }), {Failure::None}},
        {"shorter than its length, dropped", with([&](auto& r) { r.sendOnly = half; r.dropAtCut = true; }),
         {Failure::Truncated, Failure::Transport}},
        {"shorter than its length, clean close", with([&](auto& r) { r.sendOnly = half; }),
         {Failure::Truncated, Failure::Transport}},
        {"chunked, cut halfway, dropped", with([&](auto& r) { r.chunked = true; r.sendOnly = half; r.dropAtCut = true; }),
         {Failure::Truncated, Failure::Transport}},
        // Both framings: the file holds the de-chunked body, not the length's worth of chunk lines.
        {"a short length and chunked", with([](auto& r) { r.chunked = true; r.extraHead = "Content-Length: 900\r\n"; }),
         {Failure::None}},
        {"chunked and a long length", with([](auto& r) { r.chunked = true; r.extraHead = "Content-Length: 5000\r\n"; }),
         {Failure::None}},
    };
}

void HttpFramingNet::runFramingCases(LocalHttpServer& server, const char* over)
{
    const QByteArray body = fileBody();
    for (const NetCase& c : framingCases()) {
        server.clear();
        server.route("/installer.pkg", c.r);
        const Ended e = download(server.base() + QStringLiteral("/installer.pkg"));
        ASSERT_TRUE(e.done) << over << ", " << c.name << ": still running";
        const bool wantOk = c.why.front() == Failure::None;
        EXPECT_EQ(e.ok, wantOk) << over << ", " << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        EXPECT_NE(std::find(c.why.begin(), c.why.end(), e.why), c.why.end())
            << over << ", " << c.name << ": " << DownloadAnswer::describe(e.why).toStdString();
        if (wantOk) {
            EXPECT_EQ(e.file, body) << over << ", " << c.name;
            EXPECT_EQ(leftovers(), QStringList{QStringLiteral("Corvane II Editor.pkg")}) << over << ", " << c.name;
        } else {
            EXPECT_TRUE(e.path.isEmpty()) << over << ", " << c.name;
            EXPECT_TRUE(leftovers().isEmpty()) << over << ", " << c.name << ": " << leftovers().join(',').toStdString();
        }
    }
}

TEST_F(HttpFramingNet, ADownloadIsCompleteOnlyWhenItsFramingSaysSoOverHttp)
{
    LocalHttpServer server;
    runFramingCases(server, "http");
}

TEST_F(HttpFramingNet, ADownloadIsCompleteOnlyWhenItsFramingSaysSoOverTls)
{
    const std::optional<QSslConfiguration> tls = testtls::localhostCertificate(root.path());
    if (!tls)
        GTEST_SKIP() << "no openssl to make a test certificate";
    const testtls::TrustedForThisScope trust(*tls);
    LocalHttpServer server(&*tls);
    runFramingCases(server, "https");
}

// Endless short trailer lines keep bytes coming, so no receive time-out ever
// fires: the budget alone ends the download, at once, with nothing kept.
TEST_F(HttpFramingNet, AnEndlessRunOfShortTrailerLinesEndsTheDownload)
{
    LocalHttpServer server;
    LocalHttpServer::Response r;
    r.raw = kChunked + "5\r\nhello\r\n0\r\n";
    r.rawRepeat = shortLines(64);
    server.route("/installer.pkg", r);
    const Ended e = download(server.base() + QStringLiteral("/installer.pkg"));
    ASSERT_TRUE(e.done) << "still running after 8 s";
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.why, Failure::Malformed) << DownloadAnswer::describe(e.why).toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_LT(server.rawSent, 16 << 20);
}

// The version check reads through the same fetch: an answer without a length
// is refused, never read as far as the connection went.
TEST_F(HttpFramingNet, TheVersionCheckRefusesAnAnswerWithoutFramingOverHttpAndTls)
{
    const QByteArray answer = R"({"code":200,"data":[{"version":"9.0.0","fmwr_ver":"1.0.4,1.0.6"}]})";
    const std::optional<QSslConfiguration> tls = testtls::localhostCertificate(root.path());
    std::optional<testtls::TrustedForThisScope> trust;
    if (tls)
        trust.emplace(*tls);
    std::vector<std::unique_ptr<LocalHttpServer>> servers;
    servers.push_back(std::make_unique<LocalHttpServer>());
    if (tls)
        servers.push_back(std::make_unique<LocalHttpServer>(&*tls));
    const QString unframed = QStringLiteral("answer without a length or chunked framing, its end unknown");
    for (const auto& server : servers) {
        LocalHttpServer::Response base;
        base.body = answer;
        auto with = [&](auto change) {
            LocalHttpServer::Response r = base;
            change(r);
            return r;
        };
        const struct {
            const char* name;
            LocalHttpServer::Response r;
            QString error;  // empty: read
        } cases[] = {
            {"no length", with([](auto& r) { r.contentLength = false; }), unframed},
            {"no length, cut after the first entry's version",
             with([](auto& r) { r.contentLength = false; r.sendOnly = 48; r.dropAtCut = true; }), unframed},
            {"HTTP/1.0, no length", with([](auto& r) { r.contentLength = false; r.http10 = true; }), unframed},
            {"a length", base, QString()},
            {"chunked", with([](auto& r) { r.chunked = true; r.chunkBytes = 10; }), QString()},
        };
        for (const auto& c : cases) {
            server->route("/check", c.r);
            VersionCheckService svc;
            bool done = false, ok = false;
            QString error;
            QObject::connect(&svc, &VersionCheckService::finished, [&](const VersionCheckResult&) { done = ok = true; });
            QObject::connect(&svc, &VersionCheckService::failed, [&](const QString& why) {
                done = true;
                error = why;
            });
            ASSERT_TRUE(svc.start(QUrl(server->base() + QStringLiteral("/check")), QStringLiteral("V1.0.5")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000)) << server->base().toStdString() << ", " << c.name;
            EXPECT_EQ(ok, c.error.isEmpty()) << server->base().toStdString() << ", " << c.name;
            EXPECT_EQ(error, c.error) << server->base().toStdString() << ", " << c.name;
        }
    }
    if (!tls)
        GTEST_SKIP() << "no openssl to make a test certificate: plain http only";
}

// The editor names the reason in both languages, apart from the other failures.
TEST(HttpFraming, TheRefusalHasItsOwnTextInBothLanguages)
{
    const QString before = VNLocalizations::currentLocale();
    VNLocalizations::setCurrentLocale(QStringLiteral("en_US"));
    const QString en = UpdateCheckFlow::downloadFailedText(Failure::Unframed, QString());
    VNLocalizations::setCurrentLocale(QStringLiteral("zh_CN"));
    const QString zh = UpdateCheckFlow::downloadFailedText(Failure::Unframed, QString());
    VNLocalizations::setCurrentLocale(before);
    EXPECT_EQ(en, QStringLiteral("The server did not tell the size of the file, so a download cut short could not be "
                                 "told from a whole one. Nothing was saved. Please try again later."));
    EXPECT_NE(zh, en);
    EXPECT_TRUE(zh.contains(QStringLiteral("没有保存任何文件"))) << zh.toStdString();
    for (const Failure other : {Failure::Malformed, Failure::Truncated, Failure::Transport, Failure::Length})
        EXPECT_NE(UpdateCheckFlow::downloadFailedText(other, QString()), en);
}

}  // namespace
