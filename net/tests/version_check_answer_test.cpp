// The version check against a real local server that answers well, and one
// that answers in shapes meant to make the editor wait or hoard memory.

#include <QTest>
#include <gtest/gtest.h>

#include "LocalHttpServer.h"
#include "Views/AppBar/VersionCheckService.h"

namespace {

struct CheckEnd {
    bool done = false, ok = false;
    VersionCheckResult result;
    QString error;
};

class VersionCheckAnswer : public ::testing::Test {
protected:
    // The check runs with the editor's own time-out; `within` is how long the
    // test waits for its end.
    CheckEnd check(const LocalHttpServer::Response& r, int withinMs)
    {
        server.route("/check", r);
        server.rawSent = 0;
        VersionCheckService svc;
        svc.setTimeoutMs(VersionCheckService::kDefaultTimeoutMs);
        CheckEnd e;
        QObject::connect(&svc, &VersionCheckService::finished, [&e](const VersionCheckResult& res) {
            e.done = e.ok = true;
            e.result = res;
        });
        QObject::connect(&svc, &VersionCheckService::failed, [&e](const QString& why) {
            e.done = true;
            e.error = why;
        });
        if (!svc.start(QUrl(server.base() + QStringLiteral("/check")), QStringLiteral("V1.0.5")))
            return e;
        (void)QTest::qWaitFor([&] { return e.done; }, withinMs);
        EXPECT_EQ(svc.isRunning(), !e.done);
        return e;
    }

    // The answer (raw, then repeat sent for ever when not empty) ends the
    // check promptly as a failure with this text, and the server got out
    // less than 16 MiB of it.
    void expectRefused(const char* name, const QByteArray& raw, const QByteArray& repeat, const char* error)
    {
        LocalHttpServer::Response r;
        r.raw = raw;
        r.rawRepeat = repeat;
        const CheckEnd e = check(r, 3000);
        EXPECT_TRUE(e.done) << name << ": still waiting";
        EXPECT_FALSE(e.ok) << name;
        EXPECT_EQ(e.error.toStdString(), error) << name;
        EXPECT_LT(server.rawSent, 16 << 20) << name;
    }

    LocalHttpServer server;
};

const QByteArray kAnswer = R"({"code":200,"data":[{"version":"9.0.0","fmwr_ver":"1.0.4,1.0.6"}]})";

// Both framings of a good answer are read, the body whole.
TEST_F(VersionCheckAnswer, AGoodAnswerIsReadPlainOrChunked)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray a = kAnswer.left(20), b = kAnswer.mid(20);
    const struct {
        const char* name;
        QByteArray raw;
    } cases[] = {
        {"with a length", head + "Content-Length: " + QByteArray::number(kAnswer.size()) + "\r\n\r\n" + kAnswer},
        {"chunked, with an extension and a trailer",
         head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(a.size(), 16) + ";x=y\r\n" + a + "\r\n" +
             QByteArray::number(b.size(), 16) + "\r\n" + b + "\r\n0\r\nX-Trailer: t\r\n\r\n"},
    };
    for (const auto& c : cases) {
        LocalHttpServer::Response r;
        r.raw = c.raw;
        const CheckEnd e = check(r, 4000);
        ASSERT_TRUE(e.done) << c.name;
        EXPECT_TRUE(e.ok) << c.name << ": " << e.error.toStdString();
        EXPECT_TRUE(e.result.softwareUpdateAvailable) << c.name;
        EXPECT_TRUE(e.result.firmwareUpdateAvailable) << c.name;
        EXPECT_FALSE(e.result.incomplete) << c.name;
    }
    EXPECT_TRUE(server.lastRequest.toLower().contains("accept-encoding: identity\r\n"))
        << server.lastRequest.toStdString();
}

// A line of the answer that never ends: the check fails at once as a malformed
// answer, long before its 10 s time-out, having read no more than a few KiB of
// the line (what the server got out is what the sockets' buffers hold).
TEST_F(VersionCheckAnswer, ALineThatNeverEndsIsRefusedAtOnce)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct {
        const char* name;
        QByteArray start;
        QByteArray repeat;
    } cases[] = {
        {"a chunk size of endless zeros", head, QByteArray(64 * 1024, '0')},
        {"a chunk extension that never ends", head + "10;ext=", QByteArray(64 * 1024, 'a')},
        {"a head line that never ends", "HTTP/1.1 200 OK\r\nX-Long: ", QByteArray(64 * 1024, 'h')},
        {"a trailer that never ends", head + "4\r\n{}{}\r\n0\r\nX-T: ", QByteArray(64 * 1024, 't')},
    };
    for (const auto& c : cases)
        expectRefused(c.name, c.start, c.repeat, "malformed answer");
}

// Answers the check must not take: a body past its cap, however it is framed,
// and a body in a coding it did not ask for.
TEST_F(VersionCheckAnswer, ABodyPastTheCapOrCodedIsRefused)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray big = "{\"code\":200,\"data\":[],\"pad\":\"" +
                           QByteArray(VersionCheckService::kMaxAnswerBytes, 'x') + "\"}";
    const QByteArray coded("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17);
    const QByteArray chunkedCoded = QByteArray::number(coded.size(), 16) + "\r\n" + coded + "\r\n0\r\n\r\n";
    const struct {
        const char* name;
        QByteArray raw;
        QByteArray repeat;
        const char* error;
    } cases[] = {
        {"one byte past the cap, announced",
         ok + "Content-Length: " + QByteArray::number(VersionCheckService::kMaxAnswerBytes + 1) + "\r\n\r\n" +
             QByteArray(VersionCheckService::kMaxAnswerBytes + 1, ' '),
         {}, "answer too large"},
        {"past the cap, until the end", ok + "Connection: close\r\n\r\n" + big, {},
         "answer without a length or chunked framing, its end unknown"},
        {"past the cap, chunked", ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(big.size(), 16) +
                                      "\r\n" + big + "\r\n0\r\n\r\n",
         {}, "answer too large"},
        {"an endless chunked body", ok + "Transfer-Encoding: chunked\r\n\r\n",
         "400\r\n" + QByteArray(0x400, ' ') + "\r\n", "answer too large"},
        {"gzip content coding", ok + "Content-Encoding: gzip\r\nContent-Length: 17\r\n\r\n" + coded, {},
         "compressed answer"},
        {"gzip, chunked transfer coding", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunkedCoded, {},
         "compressed answer"},
    };
    for (const auto& c : cases)
        expectRefused(c.name, c.raw, c.repeat, c.error);
}

}  // namespace
