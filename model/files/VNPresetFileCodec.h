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
// Other writers may store a byte as any 32-bit integer ("-2147483648," is the
// longest element): "[" + 50,000 such elements + "]".
constexpr qsizetype kMaxJsonBytes = kMaxCompressedBytes * 12 + 1;
// White space a text editor may put around the base64 text.
constexpr qsizetype kMaxSurroundingBlanks = 4096;
// Its base64 form with that white space: no preset file is larger, and no more
// than one byte past this is ever read from a file offered as one.
constexpr qsizetype kMaxFileBytes = (kMaxJsonBytes + 2) / 3 * 4 + kMaxSurroundingBlanks;

// "[17,0,0]" as base64: the file text of the compressed bytes.
QByteArray encode(QByteArrayView compressed);

// The compressed bytes of a file text, or nothing when the text is not that:
// bad base64, bad UTF-8, not a JSON array, an element that is not a whole
// number within -2^31 .. 2^32-1, an empty or oversized list. Each element is
// one byte, its low 8 bits, whatever the writer made of the sign. White space
// around the base64 text is ignored. `why` tells the reason of a refusal.
// The one decoder of preset file text: the import check and the import both
// use it, so they accept exactly the same files.
std::optional<QByteArray> decode(QByteArrayView fileText, QString *why = nullptr);

} // namespace VNPresetFileCodec
