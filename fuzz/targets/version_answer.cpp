// The version service's answer and the version texts it compares: the
// editor's own, those of the answer and the unit's firmware text. Any answer
// is either refused with a reason or read; no version text throws.
//
// Input: a piece with the unit's firmware text, then the answer body.

#include "FuzzSupport.h"

#include "Views/AppBar/VersionCheckService.h"
#include "res/vn_functions.h"

#include <QCoreApplication>

namespace {

using vnfuzz::Bytes;

Bytes input(const std::string& firmware, const std::string& body)
{
    return vnfuzz::Writer().piece(firmware).bytes(body).take();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    return {
        {"newer-both", input("V1.0.3", R"({"code":200,"data":[{"version":"1.2.0","fmwr_ver":"1.1.0"}]})")},
        {"same", input("V1.0.3B", R"({"code":200,"data":[{"version":"1.0.3","fmwr_ver":"1.0.3"},{"version":"0.9","fmwr_ver":"1.0"}]})")},
        {"empty-list", input("1.0", R"({"code":200,"data":[]})")},
        {"error-code", input("V2.0.0", R"({"code":500,"msg":"busy"})")},
        {"odd-versions", input("V1..2.x", R"({"code":200,"data":[{"version":"1.0.3.9.9","fmwr_ver":"-1.a"}]})")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vnfuzz::Reader in(data, size);
    const Bytes fw = in.piece();
    const Bytes body = in.rest();
    const QString firmware = QString::fromUtf8(reinterpret_cast<const char*>(fw.data()), qsizetype(fw.size()));
    const QByteArray answer(reinterpret_cast<const char*>(body.data()), qsizetype(body.size()));

    QString error;
    const auto r = VersionCheckService::parseAnswer(answer, firmware, &error);
    if (!r)
        vnfuzz::check(!error.isEmpty(), "a refused answer without a reason");

    // The texts compare both ways without throwing, and the order is antisymmetric.
    const QString answerText = QString::fromUtf8(answer.left(64));
    const int ab = vn_functions::compareVersion(firmware, answerText);
    const int ba = vn_functions::compareVersion(answerText, firmware);
    vnfuzz::check(ab >= -1 && ab <= 1 && ab == -ba, "version comparison is not antisymmetric");
    return 0;
}
