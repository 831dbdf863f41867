// What "Check Update" makes of the version service's reply: the HTTP status,
// a time-out, an oversized answer or a transport error, and the body, judged
// as the flow judges them for either kind. A failed check is never "latest",
// the update flags come only from a good answer, and nothing throws.
//
// Input: status (u16), flags (u8: time-out, too large, transport error, kind
// editor), a piece with the unit's firmware text, then the body.

#include "FuzzSupport.h"

#include "Views/AppBar/VersionCheckService.h"
#include "Views/Global/Firmware/UpdateCheckFlow.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using vnfuzz::Bytes;

Bytes input(unsigned status, unsigned flags, const std::string& firmware, const std::string& body)
{
    return vnfuzz::Writer().u16(status).u8(flags).piece(firmware).bytes(body).take();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    const std::string newer = R"({"code":200,"data":[{"version":"1.0.10","fmwr_ver":"1.0.5,1.0.6"}]})";
    return {
        {"offer-firmware", input(200, 0, "V1.0.5", newer)},
        {"offer-editor", input(200, 8, "V1.0.5", newer)},
        {"declined", input(200, 0, "V1.0.5", R"({"code":500,"data":[]})")},
        {"error-page-with-json", input(500, 0, "V1.0.5", newer)},
        {"html-404", input(404, 0, "V1.0.5", "<html><h1>404</h1></html>")},
        {"timed-out", input(200, 1, "B1.0.7", newer)},
        {"too-large", input(200, 2, "V1.0.5", newer)},
        {"cut-by-transport", input(200, 4, "V1.0.5", newer.substr(0, 20))},
        {"data-not-list", input(200, 0, "V1.0.5", R"({"code":200,"data":{"version":"9"}})")},
        {"no-status", input(0, 4, "", "")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnfuzz::Reader in(data, size);
    VersionCheckService::Reply r;
    r.status = in.u16();
    const uint8_t flags = in.u8();
    r.timedOut = flags & 1;
    r.tooLarge = flags & 2;
    r.transportError = flags & 4;
    const auto kind = (flags & 8) ? UpdateCheckFlow::Kind::Editor : UpdateCheckFlow::Kind::Firmware;
    const Bytes fw = in.piece();
    const Bytes body = in.rest();
    const QString firmware = QString::fromUtf8(reinterpret_cast<const char*>(fw.data()), qsizetype(fw.size()));
    r.body = QByteArray(reinterpret_cast<const char*>(body.data()), qsizetype(body.size()));

    const VersionCheckService::Judgement j = VersionCheckService::judge(r, firmware);
    const UpdateCheckFlow::Outcome o = UpdateCheckFlow::outcomeFor(kind, j);

    const bool good = !r.timedOut && !r.tooLarge && r.status == 200 && r.body.size() <= VersionCheckService::kMaxAnswerBytes;
    vnfuzz::check(!j.result || good, "a result from a reply that was not a good answer");
    vnfuzz::check(j.result || !j.error.isEmpty(), "no result and no reason");
    vnfuzz::check(!(j.result && j.declined), "both a result and declined");
    if (!good)
        vnfuzz::check(o == UpdateCheckFlow::Outcome::CouldNotCheck, "a failed check ended in a tip or an offer");
    if (o == UpdateCheckFlow::Outcome::Offer)
        vnfuzz::check(j.result && (kind == UpdateCheckFlow::Kind::Editor ? j.result->softwareUpdateAvailable
                                                                         : j.result->firmwareUpdateAvailable),
                      "an offer without something newer of the kind asked");
    if (j.declined) {
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        vnfuzz::check(good && doc.isObject(), "declined without a well-formed answer");
        const QJsonValue code = doc.object().value(QStringLiteral("code"));
        vnfuzz::check(!(code.isDouble() && code.toDouble() == 200.0), "declined with code 200");
    }
    // The same body parsed alone agrees with the judgement of a good reply.
    if (good && !r.transportError)
        vnfuzz::check(bool(VersionCheckService::parseAnswer(r.body, firmware)) == bool(j.result),
                      "the judgement and the parser disagree");
    return 0;
}
