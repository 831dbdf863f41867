// The download client's rules over any sequence of redirects, heads (status
// and announced length), body chunks and ends: a file is complete only after
// status 200, a clean end, a non-empty body within the cap and, when a length
// was announced, exactly that length; a redirect is followed only to https or
// to plain http on the loopback address; the progress share never divides by
// zero or leaves 0..100; a failed download never turns complete.
//
// Input: the cap (u32), then events: one byte op, then its arguments
// (0 redirect: a piece with the address; 1 head: status u16, length u32 with
// 0xFFFFFFFF for none; 2 body: count u16; 3 end: error u8; 4 fail: reason u8).

#include "FuzzSupport.h"

#include "net/DownloadAnswer.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace {

using vnfuzz::Bytes;

struct Events {
    vnfuzz::Writer w;
    explicit Events(uint32_t cap) { w.u32(cap); }
    Events& redirect(const std::string& url) { w.u8(0).piece(url); return *this; }
    Events& head(unsigned status, uint32_t length) { w.u8(1).u16(status).u32(length); return *this; }
    Events& body(unsigned n) { w.u8(2).u16(n); return *this; }
    Events& end(bool error) { w.u8(3).u8(error); return *this; }
    Bytes take() { return w.take(); }
};

constexpr uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    return {
        {"good", Events(1000).head(200, 300).body(100).body(200).end(false).take()},
        {"no-length", Events(1000).head(200, kNone).body(100).end(false).take()},
        {"truncated", Events(1000).head(200, 300).body(100).end(false).take()},
        {"overrun", Events(1000).head(200, 100).body(150).end(false).take()},
        {"oversize", Events(100).head(200, kNone).body(80).body(80).end(false).take()},
        {"status", Events(1000).head(404, 20).body(20).end(false).take()},
        {"redirects", Events(1000).redirect("https://a.example/x").redirect("http://127.0.0.1:9/y")
                          .head(200, 5).body(5).end(false).take()},
        {"bad-redirect", Events(1000).redirect("http://192.0.2.1/x").head(200, 5).body(5).end(false).take()},
        {"transport", Events(1000).head(200, 5).body(5).end(true).take()},
        {"empty", Events(1000).head(200, 0).end(false).take()},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnfuzz::Reader in(data, size);
    const qint64 cap = in.u32();
    DownloadAnswer a(cap);
    bool failedOnce = false;
    int lastStatus = -1;
    qint64 lastLength = -1;
    while (!in.empty()) {
        switch (in.u8() % 5) {
        case 0: {
            const Bytes u = in.piece();
            const QUrl url(QString::fromUtf8(reinterpret_cast<const char*>(u.data()), qsizetype(u.size())));
            const DownloadAnswer::State before = a.state();
            if (a.redirect(url)) {
                const QHostAddress host(DownloadAnswer::normalHost(url.host()));
                vnfuzz::check(url.scheme() == QLatin1String("https") ||
                                  (url.scheme() == QLatin1String("http") && !host.isNull() && host.isLoopback()),
                              "a redirect to plain http off the loopback address was allowed");
                vnfuzz::check(before != DownloadAnswer::State::Failed, "a failed download followed a redirect");
            }
            break;
        }
        case 1: {
            const int status = in.u16();
            const uint32_t length = in.u32();
            if (!a.headersSeen()) {
                lastStatus = status;
                lastLength = length == kNone ? -1 : qint64(length);
            }
            a.headers(status, length == kNone ? -1 : qint64(length));
            break;
        }
        case 2:
            a.data(in.u16());
            break;
        case 3:
            a.finished(in.u8() & 1);
            break;
        case 4:
            a.fail(DownloadAnswer::Failure(1 + in.u8() % 10));
            break;
        }
        if (a.state() == DownloadAnswer::State::Failed)
            failedOnce = true;
        vnfuzz::check(!(failedOnce && a.state() != DownloadAnswer::State::Failed), "a failed download recovered");
        const double p = a.percent();
        vnfuzz::check(p == -1.0 || (p >= 0.0 && p <= 100.0), "progress outside 0..100");
        if (a.state() == DownloadAnswer::State::Complete) {
            vnfuzz::check(lastStatus == 200 && a.status() == 200, "complete without status 200");
            vnfuzz::check(a.received() > 0 && a.received() <= cap, "complete with an empty or oversized body");
            vnfuzz::check(lastLength < 0 || a.received() == lastLength, "complete with another length than announced");
        }
        vnfuzz::check(a.state() != DownloadAnswer::State::Failed || a.failure() != DownloadAnswer::Failure::None,
                      "failed without a reason");
    }
    return 0;
}
