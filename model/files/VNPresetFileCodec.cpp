/*
 * Turns compressed preset bytes into base64 text of a JSON number list, and back. Decoding peels
 * the layers one at a time, from base64 through UTF-8 and JSON down to each element, and the first
 * check that fails ends it with a reason. Size limits come before the costlier step that follows
 * them.
 */
#include "model/files/VNPresetFileCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <cmath>

namespace VNPresetFileCodec {

namespace {
constexpr double kMinElement = -2147483648.0;
constexpr double kMaxElement = 4294967295.0;

std::optional<QByteArray> refuse(QString *why, const char *reason)
{
    if (why)
        *why = QString::fromLatin1(reason);
    return std::nullopt;
}
} // namespace

QByteArray encode(QByteArrayView compressed)
{
    QByteArray json;
    // A byte takes at most three digits and a comma ("255,"), so four characters each plus the
    // brackets are enough.
    json.reserve(compressed.size() * 4 + 2);
    json.append('[');
    for (qsizetype i = 0; i < compressed.size(); ++i) {
        if (i > 0)
            json.append(',');
        // Without the cast a byte such as 0xFF could be written as -1 instead of 255.
        json.append(QByteArray::number(static_cast<uchar>(compressed[i])));
    }
    json.append(']');
    return json.toBase64(QByteArray::Base64Encoding);
}

std::optional<QByteArray> decode(QByteArrayView fileText, QString *why)
{
    if (fileText.size() > kMaxFileBytes)
        return refuse(why, "larger than any preset file");
    const QByteArrayView text = fileText.trimmed();
    if (text.isEmpty())
        return refuse(why, "empty");
    // Without the abort flag Qt skips characters outside the alphabet, and text with a blank in
    // the middle would pass.
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return refuse(why, "not base64");
    if (decoded.decoded.size() > kMaxJsonBytes)
        return refuse(why, "list too long");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8(decoded.decoded);
    if (utf8.hasError() || json.contains(QChar(0xFFFD)))
        return refuse(why, "not UTF-8");
    if (json.isEmpty())
        return refuse(why, "empty text");
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return refuse(why, "not a JSON list");
    const QJsonArray list = doc.array();
    if (list.isEmpty())
        return refuse(why, "empty list");
    // Each element becomes one byte, so this also bounds the size of the result.
    if (list.size() > kMaxCompressedBytes)
        return refuse(why, "list too long");
    QByteArray out;
    out.reserve(list.size());
    for (const QJsonValue &v : list) {
        if (!v.isDouble())
            return refuse(why, "an element is not a number");
        const double d = v.toDouble();
        // Beyond 32 bits, or not whole, a number is no byte any writer meant.
        if (!(d >= kMinElement && d <= kMaxElement) || d != std::trunc(d))
            return refuse(why, "an element is not a 32-bit integer");
        // The mask works for both signs: -129 gives 0x7F and 511 gives 0xFF.
        out.append(static_cast<char>(static_cast<qint64>(d) & 0xFF));
    }
    return out;
}

} // namespace VNPresetFileCodec
