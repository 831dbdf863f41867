// The effect catalogue's JSON: categories, models and their knobs. A parse
// either fails with a reason and nothing, or gives categories whose models
// and knobs keep the catalogue's limits.

#include "FuzzSupport.h"

#include "model/catalogue/CatalogueParser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using vnfuzz::Bytes;

// One category with one model and two knobs, the smallest text here with every level of nesting
// filled. Its numbers are written as JSON strings ("-20", "0.5"), so mutations of them reach the
// text-to-number conversions rather than the JSON number syntax.
const char* kSmall = R"({"PluginProperties":{"Version":"1.0","Modules":{"Catalog":[
 {"Name":"DYN","Index":"0","Alg":[{"Name":"Small Comp","Module":"DYN","Code":"50331649","classify":"Compressor",
  "descriptionEN":"a","descriptionCN":"b","desInforCN":"c","desInforEN":"d","Signal":"1","Widget":[
  {"Name":"Threshold","DefaultValue":"-20","DisplayMin":"-60","DisplayMax":"0","Codeing":"ValToStr_039","ID":"0",
   "Type":"0","Step":"0.5","knobID":"0"},
  {"Name":"Mode","DefaultValue":"1","DisplayMin":"0","DisplayMax":"2","Codeing":"ValToStr_001","ID":"1",
   "Type":"1","Step":"1","knobID":"1"}]}]}]}}})";

// The shipped catalogue cut down to a few models of each category.
Bytes shippedSample()
{
    // The macro must expand to a string literal, since it is joined to the path at compile time;
    // the working directory then plays no part.
    QFile f(QStringLiteral(VN_FUZZ_SOURCE_DIR "/assets/data/algorithm.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Text that is not valid JSON yields an empty object here, and the steps below still build a
    // skeleton with an empty Catalog. Only a file that cannot be opened gives empty bytes.
    QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    QJsonObject props = root["PluginProperties"].toObject();
    QJsonObject modules = props["Modules"].toObject();
    QJsonArray cut;
    for (const QJsonValue& c : modules["Catalog"].toArray()) {
        QJsonObject cat = c.toObject();
        QJsonArray algs;
        for (const QJsonValue& a : cat["Alg"].toArray()) {
            // The first two models stay, in file order: of five, two are kept; of one, that one.
            if (algs.size() == 2)
                break;
            algs.append(a);
        }
        cat["Alg"] = algs;
        cut.append(cat);
    }
    // toObject() and toArray() return copies, so the cut list has to be stored back from the
    // inside out. Without these three assignments root would still hold the full catalogue.
    modules["Catalog"] = cut;
    props["Modules"] = modules;
    root["PluginProperties"] = props;
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return Bytes(text.begin(), text.end());
}

}  // namespace

std::vector<vnfuzz::Seed> vnfuzz::seeds()
{
    std::vector<Seed> out;
    out.push_back({"small", vnfuzz::bytesOf(kSmall)});
    out.push_back({"empty-object", vnfuzz::bytesOf("{}")});
    const Bytes shipped = shippedSample();
    // An unreadable catalogue costs only this seed; the two built-in ones still run.
    if (!shipped.empty())
        out.push_back({"shipped-sample", shipped});
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The explicit length keeps zero bytes inside the input, where a plain C string would end at
    // the first one.
    const auto r = CatalogueParser::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!r.ok) {
        vnfuzz::check(r.categories.isEmpty(), "a failed parse still gives categories");
        vnfuzz::check(!r.error.isEmpty(), "a failed parse without a reason");
    }
    return 0;
}
