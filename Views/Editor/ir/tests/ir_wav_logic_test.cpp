/*
 * Checks how the bytes of a WAV file become the fixed 8192-byte block of an import message, and
 * how that message is laid out. The reader tests pass files built in memory through header
 * parsing, the choice between direct use and conversion, and the widening of samples from three
 * bytes to four. Their results are compared with the fixture's separate calculation, so an error
 * in the reader is not repeated in the expectation. The message tests pin names, field positions
 * and checksum to values worked out by hand.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Views/Editor/ir/IrImportMessage.h"
#include "Views/Editor/ir/IrWavReader.h"
#include "Views/Editor/ir/tests/WavFixture.h"

namespace {

using wavfix::Format;
using wavfix::put32;
using wavfix::ramp;
using wavfix::wav;

// A chunk that may declare a size other than its body's.
QByteArray chunk(const char* id, const QByteArray& body, quint32 declared = 0xFFFFFFFF)
{
    QByteArray c(id, 4);
    // 0xFFFFFFFF stands for the body's real size and so cannot itself be declared; the test for a
    // huge chunk uses one less.
    put32(c, declared == 0xFFFFFFFF ? quint32(body.size()) : declared);
    c.append(body);
    // Chunks start at even offsets, so an odd body gets a zero byte that its size does not count.
    // With a declared size the body is left as given.
    if (body.size() % 2 == 1 && declared == 0xFFFFFFFF)
        c.append('\0');  // pad byte
    return c;
}

}  // namespace

// Samples are stored lowest byte first, so the third byte holds the sign. 01 00 80 is negative and
// gets FF as its fourth byte; FF FF 7F is the largest positive value and gets 00.
TEST(IrWavReader, SamplesAreSignExtended)
{
    struct Case { QByteArray in, out; };
    for (const Case& c : {Case{QByteArray::fromHex("010080"), QByteArray::fromHex("010080FF")},
                          Case{QByteArray::fromHex("FFFF7F"), QByteArray::fromHex("FFFF7F00")},
                          Case{QByteArray::fromHex("000000"), QByteArray::fromHex("00000000")}}) {
        QByteArray out;
        IrWavReader::appendSample(out, quint8(c.in[0]), quint8(c.in[1]), quint8(c.in[2]));
        EXPECT_EQ(out.toHex(), c.out.toHex());
    }
}

// The block holds 2048 samples: 6144 bytes of the file at three bytes apiece become 8192 at four.
// Longer data is cut there, shorter data is followed by zeros, and a declared chunk size beyond
// the end of the file is limited to what is present.
TEST(IrWavReader, DataOfWellFormedAndOddFilesMatchAnIndependentReading)
{
    const QByteArray d300 = ramp(300), d301 = ramp(301), d10k = ramp(10000), d7 = ramp(7);
    struct Case {
        const char* what;
        QByteArray file;
        QByteArray data;
    };
    const Case cases[] = {
        {"plain 300", wav({}, chunk("data", d300)), d300},
        {"odd 301, pad byte", wav({}, chunk("data", d301)), d301},
        {"10,000 bytes: first 6144 only", wav({}, chunk("data", d10k)), d10k},
        {"fmt size 18", wav(Format{.fmtSize = 18}, chunk("data", d300)), d300},
        {"fmt size 40, extensible", wav(Format{.tag = 0xFFFE, .fmtSize = 40}, chunk("data", d300)), d300},
        {"odd LIST chunk before data", wav({}, chunk("LIST", ramp(5)) + chunk("data", d300)), d300},
        {"empty data chunk first", wav({}, chunk("data", {}) + chunk("data", d7)), d7},
        {"data chunk longer than the file", wav({}, chunk("data", d300, 100000)), d300},
        {"data chunk size near 4 GiB", wav({}, chunk("data", d300, 0xFFFFFFF0u)), d300},
    };
    for (const Case& c : cases) {
        const QByteArray got = IrWavReader::getWavData(c.file);
        ASSERT_EQ(got.size(), 8192) << c.what;
        EXPECT_EQ(got, wavfix::expectedIrData(c.data)) << c.what;
    }
    // 300 bytes: 100 samples, 400 bytes, then zeros; 301: a 101st zero-filled sample.
    EXPECT_EQ(IrWavReader::getWavData(wav({}, chunk("data", d300))).mid(400), QByteArray(7792, '\0'));
    const QByteArray odd = IrWavReader::getWavData(wav({}, chunk("data", d301)));
    // The single byte left over becomes the lowest byte of its sample, and the other three are
    // zero. The padding to two digits keeps the hex text valid for values below 16.
    EXPECT_EQ(odd.mid(400, 4), QByteArray::fromHex(QByteArray::number(quint8(d301[300]), 16).rightJustified(2, '0'))
                                    + QByteArray(3, '\0'));
}

TEST(IrWavReader, BadFilesGiveNoData)
{
    QByteArray notRiff = wav({}, chunk("data", ramp(30)));
    notRiff.replace(0, 4, "RIFX");
    QByteArray notWave = wav({}, chunk("data", ramp(30)));
    notWave.replace(8, 4, "AVI ");
    QByteArray shortFmt = wav({}, chunk("data", ramp(30)));
    // Byte 16 is the lowest byte of the format chunk's size, after the 12-byte file header and the
    // chunk's id.
    shortFmt[16] = 14;
    const QByteArray full = wav({}, chunk("data", ramp(30)));
    struct Case {
        const char* what;
        QByteArray file;
    };
    const Case cases[] = {
        {"37 bytes", full.left(37)},
        {"36 bytes", full.left(36)},
        {"fmt 18 cut at 37 bytes", wav(Format{.fmtSize = 18}, {}).left(37)},
        {"not RIFF", notRiff},
        {"not WAVE", notWave},
        {"fmt shorter than 16", shortFmt},
        {"no data chunk", wav({}, chunk("LIST", ramp(10)))},
        {"only an empty data chunk", wav({}, chunk("data", {}))},
        {"chunk running past the end", wav({}, chunk("LIST", ramp(10), 0xFFFFFFFFu - 1) + chunk("data", ramp(30)))},
        {"header cut inside a chunk id", wav({}, {}) + "dat"},
        {"empty", {}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(IrWavReader::getWavData(c.file).isEmpty()) << c.what;
    // A 16-byte format chunk ends at 12 + 8 + 16 = 36, so 37 bytes contain a full header although
    // no data. With 18 bytes it ends at 38, and the same cut leaves it incomplete.
    EXPECT_FALSE(IrWavReader::getFileWavHdr(full.left(37)) == std::nullopt);
    EXPECT_EQ(IrWavReader::getFileWavHdr(wav(Format{.fmtSize = 18}, {}).left(37)), std::nullopt);
}

TEST(IrWavReader, OnlyMonoPcm441And24BitGoesDirect)
{
    struct Case {
        const char* what;
        Format fmt;
        bool direct;
    };
    // Direct use needs one channel, 44,100 Hz, 24 bits and PCM together. Tag 0xFFFE passes with
    // the 40-byte format chunk but not with 18 bytes.
    const Case cases[] = {
        {"mono 44.1/24", {}, true},
        {"extensible PCM", Format{.tag = 0xFFFE, .fmtSize = 40}, true},
        {"fmt 18", Format{.fmtSize = 18}, true},
        {"stereo 44.1/24", Format{.channels = 2}, false},
        {"48 kHz", Format{.rate = 48000}, false},
        {"16-bit", Format{.bits = 16}, false},
        {"float", Format{.tag = 3, .bits = 32}, false},
        {"extensible float", Format{.tag = 0xFFFE, .bits = 24, .fmtSize = 18}, false},
    };
    for (const Case& c : cases) {
        const auto h = IrWavReader::getFileWavHdr(wav(c.fmt, chunk("data", ramp(30))));
        // Checked before the header is dereferenced in the next line.
        ASSERT_TRUE(h) << c.what;
        EXPECT_EQ(IrWavReader::isDirect(*h), c.direct) << c.what;
    }
}

// Lower-case .wav is removed wherever it occurs, while .WAV stays in the name. What remains is cut
// to 16 characters, and a name that would become empty is left unchanged.
TEST(IrImportMessage, NamesFollowTheFileName)
{
    struct Case { const char* file; const char* name; };
    for (const Case c : {Case{"voice.WAV", "voice.WAV"}, Case{"a-very-long-impulse-name.wav", "a-very-long-impu"},
                         Case{"a.wav.b.wav", "a.b"}, Case{".wav", ".wav"}, Case{"cab.wav", "cab"}})
        EXPECT_EQ(IrImportMessage::irName(QString::fromLatin1(c.file)), QString::fromLatin1(c.name)) << c.file;
}

TEST(IrImportMessage, LayoutAndChecksumVector)
{
    QByteArray data(8192, '\0');
    data[0] = 1;
    const QByteArray m = IrImportMessage::build(0, QStringLiteral("abc.wav"), data);
    // 4 bytes of idnum, 32 of name, 8192 of data and 2 of checksum make 8230.
    ASSERT_EQ(m.size(), 8230);
    EXPECT_EQ(m.left(4), QByteArray::fromHex("1E000000"));
    EXPECT_EQ(m.mid(4, 32), QByteArray("abc") + QByteArray(29, '\0'));
    EXPECT_EQ(m.mid(36, 8192), data);
    // 325 is 0x0145, stored lowest byte first as 45 01.
    EXPECT_EQ(m.right(2), QByteArray::fromHex("4501"));  // 97+98+99+30+1 = 325
    EXPECT_EQ(IrImportMessage::checksum(30, "abc", data), 325);

    // The sum keeps its low 16 bits: 8192 bytes of 0xFF alone are 2,088,960.
    const QByteArray full(8192, char(0xFF));
    // 2,088,960 + 79 = 2,089,039, of which the low 16 bits are 57,423.
    EXPECT_EQ(IrImportMessage::checksum(79, "", full), quint16((2088960 + 79) & 0xFFFF));
    const QByteArray last = IrImportMessage::build(49, QStringLiteral("x.wav"), full);
    // The last slot, 49, has the idnum 79, which is 0x4F.
    EXPECT_EQ(last.left(4), QByteArray::fromHex("4F000000"));

    // Out-of-range slots and data of another size build nothing.
    EXPECT_TRUE(IrImportMessage::build(-1, QStringLiteral("a.wav"), data).isEmpty());
    EXPECT_TRUE(IrImportMessage::build(50, QStringLiteral("a.wav"), data).isEmpty());
    EXPECT_TRUE(IrImportMessage::build(0, QStringLiteral("a.wav"), data.left(100)).isEmpty());
}
