// The download client's reader of an HTTP answer, fed any bytes in any slices:
// it never keeps more than its bounds (head, one chunk-size line), never hands
// on more body than the framing allows, says a body is whole only when a
// length or chunked framing ends it (never the connection's end alone), and
// once failed or done stays so.
//
// Input: a slice-size byte, then the bytes of the answer; each slice is
// 1 + (slice byte * 7) bytes long, so the same answer is read in many cuts.

#include "FuzzSupport.h"

#include <algorithm>

#include "net/HttpAnswerReader.h"

namespace {
vnfuzz::Bytes answer(const std::string& text, uint8_t slice = 0)
{
    vnfuzz::Bytes b;
    b.reserve(text.size() + 1);
    b.push_back(slice);
    for (const char c : text)
        b.push_back(uint8_t(c));
    return b;
}
}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    return {
        {"length", answer("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")},
        {"chunked", answer(chunked + "5;x=y\r\nhello\r\n0\r\nT: 1\r\n\r\n", 1)},
        {"until-close", answer("HTTP/1.0 200 OK\r\n\r\nhello", 3)},
        {"endless-size", answer(chunked + std::string(5000, '0'), 200)},
        {"endless-extension", answer(chunked + "10;" + std::string(5000, 'a'), 9)},
        {"interim", answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /a\r\n\r\n")},
        {"codings", answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n")},
        {"unframed-cut", answer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhalf of it", 2)},
        {"length-and-chunked",
         answer("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 4)},
        {"trailer-run", answer(chunked + "2\r\nok\r\n0\r\n" + [] {
             std::string s;
             for (int i = 0; i < 9000; ++i)
                 s += "X-T: t\r\n";
             return s;
         }(), 150)},
        {"nul-in-value", answer(std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\nContent-Length: 2\r\n\r\nok", 48))},
        {"bare-cr-in-trailer", answer(chunked + "2\r\nok\r\n0\r\nX: a\rb\r\n\r\n", 5)},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnfuzz::Reader in(data, size);
    const size_t slice = 1 + size_t(in.u8()) * 7;
    const vnfuzz::Bytes bytes = in.rest();
    HttpAnswerReader r;
    qint64 body = 0;
    const auto sink = [&body](const char*, qsizetype n) {
        vnfuzz::check(n >= 0, "a negative body slice");
        body += n;
    };
    size_t at = 0;
    bool failed = false;
    while (at < bytes.size()) {
        const size_t n = std::min(slice, bytes.size() - at);
        const qsizetype took = r.feed(reinterpret_cast<const char*>(bytes.data()) + at, qsizetype(n), sink);
        vnfuzz::check(took <= qsizetype(n), "took more than it was given");
        if (took < 0) {
            vnfuzz::check(r.stage() == HttpAnswerReader::Stage::Failed, "-1 without failing");
            failed = true;
            break;
        }
        at += size_t(took);
        if (r.stage() == HttpAnswerReader::Stage::HeadRead) {
            vnfuzz::check(r.headComplete() && r.status() >= 100, "a head without a status");
            vnfuzz::check(body == 0, "body bytes before the head was judged");
            if (!r.beginBody()) {
                failed = true;
                break;
            }
            continue;
        }
        if (r.stage() == HttpAnswerReader::Stage::Done)
            break;
        vnfuzz::check(took > 0, "no progress on bytes in hand");
    }
    if (!failed)
        r.closed();
    if (r.length() >= 0)
        vnfuzz::check(body <= r.length(), "more body than the announced length");
    if (r.stage() == HttpAnswerReader::Stage::Done) {
        vnfuzz::check(r.chunked() || r.length() >= 0, "a body called whole without a length or chunked framing");
        vnfuzz::check(r.chunked() || body == r.length(), "a body called whole short of its length");
    }
    if (r.stage() == HttpAnswerReader::Stage::Failed)
        vnfuzz::check(r.error() != HttpAnswerReader::Error::None, "failed without a reason");
    return 0;
}
