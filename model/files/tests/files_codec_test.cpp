// The text layers of preset files.

#include "model/files/VNPresetFileCodec.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QRandomGenerator>

namespace C = VNPresetFileCodec;

TEST(FilesCodec, WorkedExample)
{
    const QByteArray bytes("\x11\x00\x00", 3);
    EXPECT_EQ(C::encode(bytes), QByteArray("WzE3LDAsMF0="));
    EXPECT_EQ(QByteArray::fromBase64("WzE3LDAsMF0="), QByteArray("[17,0,0]"));
    const auto back = C::decode("WzE3LDAsMF0=");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
}

TEST(FilesCodec, EveryByteValueSurvivesTheLayers)
{
    for (int size : {1, 256, 4097, int(C::kMaxCompressedBytes)}) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(QRandomGenerator::global()->bounded(256));
        const QByteArray text = C::encode(bytes);
        EXPECT_FALSE(text.contains('\n'));
        EXPECT_LE(text.size(), C::kMaxFileBytes);
        const auto back = C::decode(text);
        ASSERT_TRUE(back) << size;
        EXPECT_EQ(*back, bytes);
    }
    const auto withLineEnd = C::decode("WzE3LDAsMF0=\n");
    ASSERT_TRUE(withLineEnd);
    EXPECT_EQ(withLineEnd->size(), 3);
}

TEST(FilesCodec, TextThatIsNotExactlyAPresetFileIsRefused)
{
    const auto b64 = [](const QByteArray &s) { return s.toBase64(); };
    QByteArray longList = "[" + QByteArray("1,").repeated(int(C::kMaxCompressedBytes)) + "1]";
    const QList<QPair<const char *, QByteArray>> cases = {
        {"empty", ""},
        {"not base64", "@@@@"},
        {"blank inside base64", "WzE3 LDAsMF0="},
        {"two line ends", "WzE3LDAsMF0=\n\n"},
        {"not UTF-8", b64("\xff\xfe[1]")},
        {"a JSON object", b64("{\"a\":1}")},
        {"a JSON number", b64("17")},
        {"empty list", b64("[]")},
        {"value 256", b64("[1,2,256]")},
        {"value -1", b64("[-1]")},
        {"a fraction", b64("[1.5]")},
        {"a text element", b64("[\"1\"]")},
        {"a null element", b64("[null]")},
        {"cut short", b64("[1,2")},
        {"one byte too many", b64(longList)},
        {"larger than any file", QByteArray(C::kMaxFileBytes + 1, 'A')},
    };
    for (const auto &[name, text] : cases) {
        QString why;
        EXPECT_FALSE(C::decode(text, &why)) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
}
