// Memory and UI-thread stalls of a download from a server that never stops
// sending: the editor's download client (installer cap, 512 MiB) against a
// plain Qt program that streams the same download to a file through a reply
// with a bounded read buffer. Each side runs in a fresh process; the server runs
// in a third one so that neither measurement carries its buffers.
//
//   download_memory_bench [runs] [body|size|ext|head|trailer] [check]
//
// body: a chunked body that never ends (the default); size: a chunk-size line
// of zeros that never ends; ext: a chunk extension that never ends; head: a
// header line that never ends; trailer: a trailer that never ends. With
// "check", the side measured is the app bar's version check (its own 10 s
// time-out, its small answer cap) against the same server, alone.
//
// Per run and side: the idle RSS just before the download, the peak RSS during
// it (above idle), the longest gap between two turns of the event loop, bytes
// received and the rate. Goal for the editor: peak <= idle + 16 MiB, no gap
// over 16 ms.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"
#include "net/DownloadClient.h"
#include "net/DownloadFolder.h"
#include "usb_tools/testing/BenchArgs.h"

namespace {

constexpr qint64 kCap = UpdateCheckFlow::kMaxInstallerBytes;

qint64 statusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The server: every request gets an answer that never ends, in the given way.
int serve(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc >= 3 ? QByteArray(argv[2]) : QByteArray("body");
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%d\n", int(server.serverPort()));
    std::fflush(stdout);
    const QByteArray payload(64 * 1024, 'z');
    // Sent once, then `chunk` again and again.
    QByteArray first =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray chunk = QByteArray::number(payload.size(), 16) + "\r\n" + payload + "\r\n";
    if (mode == "size") {
        chunk = QByteArray(64 * 1024, '0');
    } else if (mode == "ext") {
        first += "10;ext=";
        chunk = QByteArray(64 * 1024, 'a');
    } else if (mode == "head") {
        first = "HTTP/1.1 200 OK\r\nX-Long: ";
        chunk = QByteArray(64 * 1024, 'h');
    } else if (mode == "trailer") {
        first += "4\r\nabcd\r\n0\r\nX-T: ";
        chunk = QByteArray(64 * 1024, 't');
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, chunk, first] {
                if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool())
                    return;
                s->setProperty("answered", true);
                s->write(first);
                auto more = [s, chunk] {
                    while (s->bytesToWrite() < 8 * chunk.size())
                        s->write(chunk);
                };
                QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
                more();
            });
        }
    });
    return app.exec();
}

struct Figures {
    qint64 idleKiB = 0, peakKiB = 0, bytes = 0;
    qint64 maxGapUs = 0;
    qint64 ms = 0;
};

// Times the longest gap between two turns of the event loop while a download runs.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed() / 1000;
            if (m_last >= 0)
                maxGapUs = qMax(maxGapUs, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = -1;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    qint64 maxGapUs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
};

// One side's run: the memory in use before it, then from start() to stop()
// the peak, the longest event-loop gap and the time taken.
struct Measurement {
    GapMeter gaps;
    Figures f;
    QElapsedTimer clock;

    void start()
    {
        f.idleKiB = statusKiB("VmRSS:");
        resetPeak();
        clock.start();
        gaps.start();
    }
    void stop()
    {
        gaps.stop();
        f.maxGapUs = gaps.maxGapUs;
        f.ms = clock.elapsed();
        f.peakKiB = statusKiB("VmHWM:");
    }
};

void print(const char* side, const Figures& f)
{
    std::printf("%s idle_kib=%lld peak_above_idle_kib=%lld max_gap_ms=%.2f bytes=%lld mib_per_s=%.0f\n", side,
                (long long)f.idleKiB, (long long)(f.peakKiB - f.idleKiB), double(f.maxGapUs) / 1000.0,
                (long long)f.bytes, f.ms > 0 ? double(f.bytes) / 1048576.0 / (double(f.ms) / 1000.0) : 0.0);
    std::fflush(stdout);
}

int editorSide(int argc, char** argv, const QUrl& url)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DownloadFolder::setLocationForTests(dir.filePath(QStringLiteral("downloads")));
    DownloadClient client;
    Measurement m;
    QObject::connect(&client, &DownloadClient::finished, &app, [&](bool, const QString&, DownloadAnswer::Failure why) {
        m.stop();
        std::printf("editor ended: %s after %lld ms\n", qPrintable(DownloadAnswer::describe(why)), (long long)m.f.ms);
        m.f.bytes = client.answer().received();
        app.quit();
    });
    QTimer::singleShot(200, &app, [&] {
        m.start();
        if (!client.start(url, QStringLiteral("Corvane II Editor.pkg"), kCap))
            app.exit(1);
    });
    const int rc = app.exec();
    print("editor   ", m.f);
    return rc;
}

// The version check, as the app bar runs it, against the same server.
int checkSide(int argc, char** argv, const QUrl& url)
{
    QCoreApplication app(argc, argv);
    VersionCheckService check;
    Measurement m;
    auto ended = [&](const QString& how) {
        m.stop();
        std::printf("check ended: %s after %lld ms\n", qPrintable(how), (long long)m.f.ms);
        app.quit();
    };
    QObject::connect(&check, &VersionCheckService::failed, &app, ended);
    QObject::connect(&check, &VersionCheckService::finished, &app,
                     [&](const VersionCheckResult&) { ended(QStringLiteral("an answer")); });
    QTimer::singleShot(200, &app, [&] {
        m.start();
        if (!check.start(url, QStringLiteral("V1.0.5")))
            app.exit(1);
    });
    const int rc = app.exec();
    print("check    ", m.f);
    return rc;
}

// A plain Qt program: a reply with a bounded read buffer written to a file.
int referenceSide(int argc, char** argv, const QUrl& url)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("download")));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    QNetworkAccessManager net;
    Measurement m;
    QNetworkReply* reply = nullptr;
    auto done = [&] {
        m.stop();
        reply->disconnect();
        reply->abort();
        app.quit();
    };
    QTimer::singleShot(200, &app, [&] {
        m.start();
        QNetworkRequest req(url);
        req.setRawHeader("Accept-Encoding", "identity");
        // The editor's receive time-out, so that an answer without body bytes ends too.
        req.setTransferTimeout(DownloadClient::defaultTimeouts().receiveMs);
        reply = net.get(req);
        reply->setReadBufferSize(DownloadClient::kReadBufferBytes);
        QObject::connect(reply, &QNetworkReply::readyRead, &app, [&] {
            const QByteArray data = reply->readAll();
            out.write(data);
            m.f.bytes += data.size();
            if (m.f.bytes > kCap)
                done();
        });
        QObject::connect(reply, &QNetworkReply::finished, &app, done);
    });
    const int rc = app.exec();
    print("reference", m.f);
    return rc;
}

}  // namespace

const char* const kAbout =
    "The editor's download (512 MiB cap) from a local server that never stops sending, against a plain\n"
    "Qt program streaming the same download to a file: idle RSS, peak RSS above idle, longest event-loop\n"
    "gap and rate (goal: at most 16 MiB above idle, no gap over 16 ms).\n"
    "  RUNS   runs a side (default 3)\n"
    "  body|size|ext|head|trailer  what never ends: the chunked body (default), a chunk-size line,\n"
    "         a chunk extension, a header line, a trailer\n"
    "  check  measures the app bar's version check instead, alone\n";

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0)
        return serve(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--side") == 0) {
        const QUrl url(QString::fromLatin1(argv[3]));
        if (std::strcmp(argv[2], "check") == 0)
            return checkSide(argc, argv, url);
        return std::strcmp(argv[2], "editor") == 0 ? editorSide(argc, argv, url) : referenceSide(argc, argv, url);
    }
    int runs = 3;
    std::string modeWord = "body", check;
    const char* const ends = "body|size|ext|head|trailer";
    vnbench::readArgs(argc, argv, {"download_memory_bench", kAbout, {vnbench::whole("RUNS", 1, 1000, runs),
                                   vnbench::choice(ends, ends, modeWord), vnbench::choice("check", "check", check)}});
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromStdString(modeWord);
    const bool checkOnly = !check.empty();
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), mode});
    if (!server.waitForStarted() || !server.waitForReadyRead(5000))
        return 1;
    const QString url = QStringLiteral("http://127.0.0.1:%1/prod/kx-264/Corvane%20II%20Stage.pkg")
                            .arg(QString::fromLatin1(server.readLine().trimmed()));
    if (checkOnly)
        std::printf("endless answer (%s) to the version check, cap %lld KiB, %d run(s)\n", qPrintable(mode),
                    (long long)(VersionCheckService::kMaxAnswerBytes >> 10), runs);
    else
        std::printf("endless chunked download (%s), cap %lld MiB, %d run(s) per side, alternating\n",
                    qPrintable(mode), (long long)(kCap >> 20), runs);
    std::fflush(stdout);
    const QList<const char*> sides =
        checkOnly ? QList<const char*>{"check"} : QList<const char*>{"editor", "reference"};
    for (int i = 0; i < runs; ++i) {
        for (const char* side : sides) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--side"), QString::fromLatin1(side), url});
            p.waitForFinished(-1);
        }
    }
    server.kill();
    server.waitForFinished();
    return 0;
}
