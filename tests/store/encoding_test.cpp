/*
 * Checks three pieces of the store layer through their public functions. LineEncode turns any
 * string into digits, and LineDecode reverses that. PackText compresses text behind an eight-digit
 * length field, and UnpackText checks that field. AppendTravelLog adds strings to the end of a
 * stream inside a compound file. Round trips must compare equal, and damaged input must come back
 * with error number 13.
 */
#include "store/linecodec.h"
#include "store/packedtext.h"
#include "store/storage.h"
#include "store/travellog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::store;

// Takes every code point from 1 up to 0x2FFF, skipping the surrogate values that fromUcs4 cannot
// take alone. It then adds a supplementary-plane character and tabs, so the round trip also covers
// surrogate pairs and the tab's own encoding.
TEST(LineCodec, RoundTripsEveryCharacterAndTab) {
    QString all;
    for (char32_t c = 1; c < 0x3000; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        all += QString::fromUcs4(&c, 1);
    }
    all += QStringLiteral("\U0001F600\t\t end");
    const QString encoded = LineEncode(all);
    // The encoded form may contain only the ASCII digits 0 to 9, whatever characters went in.
    for (QChar c : encoded)
        ASSERT_TRUE(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    // valueOr({}) turns a decode failure into an empty string, which cannot equal the long input,
    // so a failure shows up as a mismatch.
    EXPECT_EQ(LineDecode(encoded).valueOr({}), all);
}

TEST(LineCodec, EdgeCases) {
    EXPECT_EQ(LineEncode(QString()), QString());
    // A tab encodes as exactly the group 999, and a single letter also takes three digits.
    EXPECT_EQ(LineEncode(QStringLiteral("\t")), QStringLiteral("999"));
    EXPECT_EQ(LineEncode(QStringLiteral("A")).size(), 3);
    EXPECT_EQ(LineDecode(QString()).valueOr(QStringLiteral("x")), QString());
    // Every byte has its own group, distinct from the tab's.
    QSet<QString> groups;
    // Only the absence of 999 among the first groups of bytes 0 to 255 is checked here; the set
    // would merge equal groups without failing.
    for (int b = 0; b < 256; ++b)
        if (b != '\t')
            groups.insert(LineEncode(QString(QChar(b))).left(3));
    EXPECT_FALSE(groups.contains(QStringLiteral("999")));
    // Each input is refused with error 13: two digits, letters, the groups 000 and 998, and four
    // digits (not a multiple of three).
    for (const char* bad : {"12", "abc", "000", "998", "1234"})
        EXPECT_EQ(LineDecode(QLatin1String(bad)).error().number, 13) << bad;
}

// Each case pairs a text with what unpacking returns and with the last eight bytes of the packed
// value, a zero-padded decimal count.
TEST(PackedText, EdgeCases) {
    struct Case {
        QString text;
        QString unpacked;
        QByteArray lengthField;
    };
    const QString ten(10, QLatin1Char(' '));
    // Traced from the cases: abc comes back as five spaces, abc and ten spaces, with field 8. An
    // empty text comes back as fifteen spaces with field 5. An eight-character text and a longer
    // one come back unchanged plus ten spaces, and their field is their own length.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("     abc") + ten, "00000008"},
        {QStringLiteral("12345678"), QStringLiteral("12345678") + ten, "00000008"},
        {QString(), QStringLiteral("     ") + ten, "00000005"},
        {QStringLiteral("Dear Tom,\nsee you Sunday."),
         QStringLiteral("Dear Tom,\nsee you Sunday.") + ten, "00000025"},
    };
    for (const Case& c : cases) {
        const QByteArray packed = PackText(c.text);
        // right(8) takes the length field from the end of the packed bytes.
        EXPECT_EQ(packed.right(8), c.lengthField) << c.text.toStdString();
        EXPECT_EQ(UnpackText(packed).valueOr({}), c.unpacked);
    }
    // Incompressible short text is kept, not replaced by the fallback.
    const QString noise = QStringLiteral("q7#Zk!p2");
    // Eight characters of mixed letters, digits and symbols must still come back as themselves
    // plus the usual ten spaces.
    EXPECT_EQ(UnpackText(PackText(noise)).valueOr({}), noise + ten);
}

TEST(PackedText, FailingCompressorStoresTwelveSpaces) {
    // PackTextWith takes the compressor as a callable; returning nullopt makes it fail. The value
    // then records 12 and unpacks to 22 spaces, twelve plus the ten appended.
    const QByteArray packed =
        PackTextWith(QStringLiteral("a letter"), [](const QByteArray&) { return std::nullopt; });
    EXPECT_EQ(packed.right(8), QByteArray("00000012"));
    EXPECT_EQ(UnpackText(packed).valueOr({}), QString(22, QLatin1Char(' ')));
}

TEST(PackedText, DamagedValuesFail) {
    // Arbitrary bytes, eight of them and then four, each give error 13.
    EXPECT_EQ(UnpackText("garbage!").error().number, 13);
    EXPECT_EQ(UnpackText("1234").error().number, 13);
    // A body that inflates past its recorded length plus ten is refused, not overrun.
    QByteArray packed = PackText(QString(500, QLatin1Char('a')));
    // Overwrites the length field with 10 while the body still inflates to 500 characters, far
    // past 10 plus ten.
    packed.replace(packed.size() - 8, 8, "00000010");
    EXPECT_FALSE(UnpackText(packed).ok());
    QByteArray corrupt = PackText(QStringLiteral("some text to pack"));
    // Flipping bits in byte 3 damages the compressed body, and the unpack must report failure.
    corrupt[3] = char(corrupt[3] ^ 0x5a);
    EXPECT_FALSE(UnpackText(corrupt).ok());
}

// The block creates the file, its TravelLog storage and an empty TravelLog stream, then closes
// them all, so that AppendTravelLog opens the file by itself.
TEST(TravelLog, AppendsAtTheEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.bdl"));
    {
        auto root = StorageFile::create(path, Mode::CreateWrite);
        ASSERT_TRUE(root.ok());
        auto log = root->createStorage(QStringLiteral("TravelLog"), Mode::CreateWrite);
        ASSERT_TRUE(log->createStream(QStringLiteral("TravelLog"), Mode::CreateWrite).ok());
    }
    ASSERT_TRUE(AppendTravelLog(path, QStringLiteral("first")).ok());
    ASSERT_TRUE(AppendTravelLog(path, QStringLiteral("Web: http://x.example/ was blocked")).ok());
    auto root = StorageFile::open(path, Mode::ReadExclusive);
    // The stream is reached by a backslash-separated path; the strings come back in the order they
    // were appended, and then the stream is at its end.
    auto log = root->openStream(QStringLiteral("TravelLog\\TravelLog"), Mode::ReadExclusive);
    EXPECT_EQ(log->getString().valueOr({}), QStringLiteral("first"));
    EXPECT_EQ(log->getString().valueOr({}), QStringLiteral("Web: http://x.example/ was blocked"));
    EXPECT_TRUE(log->eof());
}
