#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The text layers of a preset file (and of the device log file) around the
// compressed preset bytes: a JSON array of the bytes as decimal numbers,
// UTF-8, standard base64 without line breaks. Pure functions, no I/O.
namespace VNPresetFileCodec {

// The compressor never yields more than this; nothing larger is a preset file.
constexpr qsizetype kMaxCompressedBytes = 50000;
// The longest JSON text: "[" + 50,000 numbers of up to three digits with commas + "]".
constexpr qsizetype kMaxJsonBytes = kMaxCompressedBytes * 4 + 1;
// Its base64 form; one line end after it is tolerated.
constexpr qsizetype kMaxFileBytes = (kMaxJsonBytes + 2) / 3 * 4 + 2;

// "[17,0,0]" as base64: the file text of the compressed bytes.
QByteArray encode(QByteArrayView compressed);

// The compressed bytes of a file text, or nothing when the text is not exactly
// that: bad base64, bad UTF-8, not a JSON array, an element that is not a whole
// number 0..255, an empty or oversized list. `why` tells which.
std::optional<QByteArray> decode(QByteArrayView fileText, QString *why = nullptr);

} // namespace VNPresetFileCodec
