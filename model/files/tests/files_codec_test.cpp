// The text layers of preset files.

#include "model/files/VNPresetFileCodec.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QRandomGenerator>

#include <optional>

namespace C = VNPresetFileCodec;

TEST(FilesCodec, WorkedExample)
{
    // The length is given because the literal holds zero bytes, which would otherwise end it after
    // the first byte.
    const QByteArray bytes("\x11\x00\x00", 3);
    EXPECT_EQ(C::encode(bytes), QByteArray("WzE3LDAsMF0="));
    EXPECT_EQ(QByteArray::fromBase64("WzE3LDAsMF0="), QByteArray("[17,0,0]"));
    const auto back = C::decode("WzE3LDAsMF0=");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
}

TEST(FilesCodec, EveryByteValueSurvivesTheLayers)
{
    // The sizes run from a single element, which has no comma, up to the largest list the decoder
    // accepts.
    for (int size : {1, 256, 4097, int(C::kMaxCompressedBytes)}) {
        QByteArray bytes(size, '\0');
        // The content is random and not seeded by the test, so a failing run may not repeat with
        // the same bytes.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(QRandomGenerator::global()->bounded(256));
        const QByteArray text = C::encode(bytes);
        EXPECT_FALSE(text.contains('\n'));
        // Even 50,000 bytes of three digits make only 200,001 characters of JSON, or 266,668 of
        // base64, well inside the limit.
        EXPECT_LE(text.size(), C::kMaxFileBytes);
        const auto back = C::decode(text);
        ASSERT_TRUE(back) << size;
        EXPECT_EQ(*back, bytes);
    }
    // White space a text editor may add around the text is no part of it.
    for (const QByteArray &text : {QByteArray("WzE3LDAsMF0=\n"), QByteArray("WzE3LDAsMF0=\n\n"),
                                   QByteArray(" WzE3LDAsMF0="), QByteArray("\r\n\tWzE3LDAsMF0= \r\n")}) {
        // Blanks are dropped at the ends only; one inside the base64 text is refused, as a later
        // test shows.
        const auto back = C::decode(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(*back, QByteArray("\x11\x00\x00", 3));
    }
}

// Other writers store a byte as a signed number, or as any integer: each is
// one byte, its low 8 bits. Beyond 32 bits, or not whole, it is no byte.
TEST(FilesCodec, EachIntegerIsTakenAsItsLowByte)
{
    // Bypasses encode, which writes nothing but 0 to 255, so that other number forms can reach the
    // decoder.
    const auto b64 = [](const QByteArray &s) { return s.toBase64(); };
    // The accepted and refused values sit on both sides of each limit: 4294967295 passes and
    // 4294967296 does not. "0.0" passes because it is whole, whatever its spelling.
    const QList<QPair<QByteArray, std::optional<QByteArray>>> cases = {
        {"[-1]", QByteArray("\xff", 1)},
        {"[256]", QByteArray("\x00", 1)},
        {"[511]", QByteArray("\xff", 1)},
        {"[-128,-129,127]", QByteArray("\x80\x7f\x7f", 3)},
        {"[4294967295,-2147483648]", QByteArray("\xff\x00", 2)},
        {"[17,0,0.0]", QByteArray("\x11\x00\x00", 3)},
        {"[1.5]", std::nullopt},
        {"[1099511627776]", std::nullopt}, // 2^40
        {"[4294967296]", std::nullopt},
        {"[-2147483649]", std::nullopt},
        {"[1e300]", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        SCOPED_TRACE(json.toStdString());
        QString why;
        const auto got = C::decode(b64(json), &why);
        EXPECT_EQ(got, expected);
        // The reason must stay empty on success and be filled on refusal.
        EXPECT_EQ(why.isEmpty(), expected.has_value());
    }
    // The longest list any writer can make still fits the bounds.
    const QByteArray longest = "[" + QByteArray("-2147483648,").repeated(int(C::kMaxCompressedBytes) - 1) + "-1]";
    // 49,999 elements of 12 characters, the opening bracket and "-1]" make 599,992 characters,
    // just under the JSON limit of 600,001.
    const QByteArray text = b64(longest);
    EXPECT_LE(text.size(), C::kMaxFileBytes);
    const auto back = C::decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), C::kMaxCompressedBytes);
}

TEST(FilesCodec, TextThatIsNotExactlyAPresetFileIsRefused)
{
    const auto b64 = [](const QByteArray &s) { return s.toBase64(); };
    // This has 50,001 elements, one too many, but they are so short that the text passes both size
    // limits and the element count is what refuses it.
    QByteArray longList = "[" + QByteArray("1,").repeated(int(C::kMaxCompressedBytes)) + "1]";
    // Together the cases reach each layer in turn: base64, UTF-8, JSON, the list and its elements.
    // The last one uses characters valid in base64, so its size is what stops it first.
    const QList<QPair<const char *, QByteArray>> cases = {
        {"empty", ""},
        {"not base64", "@@@@"},
        {"blank inside base64", "WzE3 LDAsMF0="},
        {"not UTF-8", b64("\xff\xfe[1]")},
        {"a JSON object", b64("{\"a\":1}")},
        {"a JSON number", b64("17")},
        {"empty list", b64("[]")},
        {"a fraction", b64("[1.5]")},
        {"beyond 32 bits", b64("[1,2,1099511627776]")},
        {"a text element", b64("[\"1\"]")},
        {"a null element", b64("[null]")},
        {"cut short", b64("[1,2")},
        {"one byte too many", b64(longList)},
        {"larger than any file", QByteArray(C::kMaxFileBytes + 1, 'A')},
    };
    for (const auto &[name, text] : cases) {
        QString why;
        EXPECT_FALSE(C::decode(text, &why)) << name;
        // Only the presence of a reason is checked, so its wording can change without breaking
        // this test.
        EXPECT_FALSE(why.isEmpty()) << name;
    }
}
