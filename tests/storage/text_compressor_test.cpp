#include "storage/text_compressor.h"

#include <QCryptographicHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using namespace lumora;

namespace {

QString fromUnits(const std::vector<char16_t>& units)
{
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

QString everyUnit()
{
    std::vector<char16_t> units(65536);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(i);
    return fromUnits(units);
}

std::vector<int> toUnits(const QString& text)
{
    std::vector<int> units;
    for (const QChar unit : text)
        units.push_back(unit.unicode());
    return units;
}

// SHA-256 of the units as UTF-16LE bytes, whatever the host's byte order.
QString digest(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar unit : text) {
        bytes.append(char(unit.unicode() & 0xFF));
        bytes.append(char(unit.unicode() >> 8));
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Builds a coded text by hand from (value, width) fields, for streams the compressor never writes.
QString handCoded(const std::vector<std::pair<quint32, int>>& fields)
{
    std::vector<bool> bits;
    for (const auto& [value, width] : fields) {
        for (int i = 0; i < width; ++i)
            bits.push_back((value >> i) & 1u);
    }
    do {
        bits.push_back(false);
    } while (bits.size() % 15 != 0);
    QString coded;
    for (size_t group = 0; group < bits.size(); group += 15) {
        char16_t value = 0;
        for (size_t i = 0; i < 15; ++i)
            value = char16_t((value << 1) | (bits[group + i] ? 1 : 0));
        coded.append(QChar(char16_t(value + 32)));
    }
    return coded + QLatin1Char(' ');
}

// Deterministic text in several scripts; only the raw engine output is used, since the standard
// distributions differ between library implementations and the reference digests must not.
class TextMaker {
public:
    explicit TextMaker(quint32 seed)
        : m_rng(seed)
    {
    }

    quint32 below(quint32 n) { return m_rng() % n; }

    QString pick(const QStringList& list) { return list.at(qsizetype(below(quint32(list.size())))); }

    QString codePoint(char32_t first, quint32 span)
    {
        const char32_t point = first + below(span);
        return QString::fromUcs4(&point, 1);
    }

    QString latinWord()
    {
        static const QStringList words{"the", "door", "opens", "slowly", "she", "looks", "at", "him", "rain",
                                       "against", "window", "café", "naïve", "déjà", "vu", "—", "crème",
                                       "and", "then", "nothing", "Ærø", "Łódź", "señor", "straße"};
        return pick(words);
    }

    QString cyrillicWord()
    {
        static const QStringList words{"дверь", "открывается", "медленно", "она", "смотрит", "на", "него",
                                       "дождь", "стучит", "в", "окно", "и", "тишина", "Ёлка"};
        return pick(words);
    }

    QString cjkRun() { return codePoint(0x4E00, 0x5000) + codePoint(0x4E00, 0x5000) + codePoint(0x3040, 0x60); }

    QString emoji() { return codePoint(0x1F300, 0x150); }

    QString sentence(int script)
    {
        QString text;
        const quint32 words = 3 + below(12);
        for (quint32 i = 0; i < words; ++i) {
            if (i > 0 && script != 2)
                text += QLatin1Char(' ');
            switch (script) {
            case 0: text += latinWord(); break;
            case 1: text += cyrillicWord(); break;
            case 2: text += cjkRun(); break;
            default: text += below(3) == 0 ? emoji() : latinWord(); break;
            }
        }
        return text + (script == 2 ? QStringLiteral("。") : QStringLiteral(". "));
    }

    QString prose(int script, qsizetype length)
    {
        QString text;
        while (text.size() < length)
            text += sentence(script);
        return text;
    }

    // Headings, action, cues and dialogue, mostly English with the other scripts mixed in.
    QString screenplay(qsizetype length)
    {
        static const QStringList places{"KITCHEN", "ROOFTOP", "CAFÉ TERRACE", "МЕТРО", "車の中", "HALLWAY"};
        static const QStringList times{"DAY", "NIGHT", "LATER", "CONTINUOUS"};
        static const QStringList names{"MARA", "JONAS", "ÉLODIE", "ДМИТРИЙ", "美咲", "THE STRANGER"};
        QString text;
        while (text.size() < length) {
            text += (below(2) ? QStringLiteral("INT. ") : QStringLiteral("EXT. ")) + pick(places) + " - " +
                    pick(times) + "\n\n";
            text += sentence(0) + sentence(below(4) == 0 ? 3 : 0) + "\n\n";
            const quint32 exchanges = 1 + below(5);
            for (quint32 i = 0; i < exchanges; ++i) {
                text += "    " + pick(names) + "\n";
                if (below(4) == 0)
                    text += QStringLiteral("  (quietly)\n");
                text += "  " + sentence(int(below(4))) + "\n\n";
            }
        }
        return text;
    }

    QString units(char16_t first, quint32 span, qsizetype length)
    {
        QString text(length, Qt::Uninitialized);
        for (QChar& unit : text)
            unit = QChar(char16_t(first + below(span)));
        return text;
    }

private:
    std::mt19937 m_rng;
};

} // namespace

TEST(TextCompressor, WritesTheExactKnownStreams)
{
    struct Case {
        const char* name;
        QString text;
        std::vector<int> coded;
    };
    const Case cases[] = {
        {"empty text", QString(), {8224, 32}},
        {"abc", QStringLiteral("abc"), {4321, 3153, 18464, 32}},
        {"aaaa", QStringLiteral("aaaa"), {4327, 4128, 32}},
        {"units above 255 as wide literals", QString::fromUtf8("é—é—"), {4880, 20521, 10272, 32}},
        {"surrogate pair", QString::fromUtf8("😀!😀"), {22435, 14368, 31536, 19040, 32}},
        {"literal widths either side of 256", fromUnits({0xFF, 0x100, 0x00, 0xFF, 0x100}),
         {8208, 288, 52, 16416, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString coded = TextCompressor::compress(c.text);
        EXPECT_EQ(toUnits(coded), c.coded);
        EXPECT_EQ(TextCompressor::decompress(coded).toStdString(), c.text.toStdString());
    }
}

// Long texts drive the code width well past 16 bits, where a slip in the countdown or in the order
// of codes would still round-trip through our own decoder but break every stored file. The digests
// were taken from an independent implementation of the same stream.
TEST(TextCompressor, LongTextsMatchReferenceDigests)
{
    struct Case {
        const char* name;
        QString text;
        const char* codedDigest;
    };
    TextMaker maker(20240611);
    const Case cases[] = {
        {"screenplay", maker.screenplay(300000), "378a2e603b3865a104f46d1888e41722f67def531e9e83f4b0e6ee079c3d1df5"},
        {"cjk and emoji", maker.prose(2, 150000) + maker.prose(3, 50000),
         "1e913b6fa8790974f068ce5276681adaab9b5185fb6979009a744852b39a9768"},
        // Nearly every unit a new string, as in a backup of compressed scripts: the dictionary grows
        // past every size it is first given.
        {"units from the whole coded range", TextMaker(20240611).units(32, 32768, 400000),
         "13ab3297cb82bba65f6b7285a373c84f664bb4df70b943449364b90ca9409fd5"},
        // What a backup of compressed scripts holds: the coder's own output, coded again.
        {"compressed text coded again", TextCompressor::compress(TextMaker(20240611).screenplay(300000)),
         "5a753db1a35b225ad167a0d54228f1b52bdc66ac2113761f0105e51336b1e4cc"},
        // NUL, both literal widths, every surrogate alone and the last unit.
        {"every code unit once, in order", everyUnit(),
         "e1dd12760cce36947cab4152a3ba96af352457a9a1484cece9b44c78112f1ed9"},
        // Past 2^24 units a code may no longer fit the compact dictionary slots, so a text this
        // long is coded through the wide ones, which must write the same stream. A short line
        // repeated keeps the dictionary small and the case quick.
        {"a text too long for compact codes", QString::fromUtf8("INT. CAFÉ — DAY 😀\n\n").repeated(840000),
         "1a41376792b95a8bbc482480e7062602e34b4911e3efac8c3e5879f2459128bf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString coded = TextCompressor::compress(c.text);
        EXPECT_EQ(digest(coded).toStdString(), c.codedDigest);
        EXPECT_TRUE(TextCompressor::decompress(coded) == c.text);
    }
}

TEST(TextCompressor, RoundTripsMixedTexts)
{
    TextMaker maker(7);
    const std::pair<const char*, QString> cases[] = {
        {"latin prose", maker.prose(0, 20000)},
        {"cyrillic prose", maker.prose(1, 20000)},
        {"cjk prose", maker.prose(2, 20000)},
        {"emoji between words", maker.prose(3, 20000)},
        {"screenplay", maker.screenplay(60000)},
        {"one heading over and over", QStringLiteral("INT. HOUSE - DAY\n\n").repeated(20000)},
        {"a single unit repeated", QString(100000, QLatin1Char('x'))},
        {"any unit, lone surrogates and NUL included", maker.units(0, 0x10000, 30000)},
        {"units around the literal width switch", maker.units(200, 112, 30000)},
        {"one character", QStringLiteral("a")},
        {"a lone high surrogate", fromUnits({0xD83D})},
        {"NUL units", fromUnits({0, 0, 0, 0, 0})},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const QString coded = TextCompressor::compress(text);
        ASSERT_FALSE(coded.isEmpty());
        EXPECT_EQ(coded.back(), QLatin1Char(' '));
        for (const QChar unit : coded.chopped(1))
            ASSERT_TRUE(unit.unicode() >= 32 && unit.unicode() <= 32799) << int(unit.unicode());
        EXPECT_TRUE(TextCompressor::decompress(coded) == text);
    }
}

TEST(TextCompressor, RejectsStreamsItCannotDecode)
{
    const QString abc = TextCompressor::compress(QStringLiteral("abc"));
    struct Case {
        const char* name;
        QString coded;
        QString expected;
    };
    // After the literal 'a' (code 3) the width is 3 and the next code is 4.
    const Case cases[] = {
        {"empty input", QString(), QString()},
        {"the empty text's own stream", TextCompressor::compress(QString()), QString()},
        {"code after the next code", handCoded({{0, 2}, {'a', 8}, {5, 3}, {2, 3}}), QString()},
        {"the next code itself is valid", handCoded({{0, 2}, {'a', 8}, {4, 3}, {2, 3}}), QStringLiteral("aaa")},
        {"first token out of range", handCoded({{3, 2}}), QString()},
        {"no end token", handCoded({{0, 2}, {'a', 8}}), QString()},
        {"a lone space", QStringLiteral(" "), QString()},
        {"unit below 32", QChar(31) + abc.mid(1), QString()},
        {"unit above 32799", QChar(char16_t(32800)) + abc.mid(1), QString()},
        {"unit below 32 inside the stream", abc.left(1) + QChar(u'\n') + abc.mid(2), QString()},
        {"anything after the end token is never read", abc + QChar(u'\n') + QChar(char16_t(5)),
         QStringLiteral("abc")},
        {"the space may be missing", abc.chopped(1), QStringLiteral("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextCompressor::decompress(c.coded).toStdString(), c.expected.toStdString());
    }
}

TEST(TextCompressor, TruncatedStreamsGiveNothing)
{
    const QString text = TextMaker(11).screenplay(4000);
    const QString coded = TextCompressor::compress(text);
    // The last data unit holds the end token; the space after it carries nothing.
    for (qsizetype length = 1; length < coded.size() - 1; ++length)
        ASSERT_TRUE(TextCompressor::decompress(coded.left(length)).isEmpty()) << "cut at " << length;
}

TEST(TextCompressor, GarbageNeverCrashes)
{
    TextMaker maker(99);
    for (int i = 0; i < 3000; ++i) {
        const qsizetype length = qsizetype(maker.below(200));
        const QString garbage = i % 2 ? maker.units(32, 32768, length) : maker.units(0, 0x10000, length);
        const QString decoded = TextCompressor::decompress(garbage, 100000);
        EXPECT_LE(decoded.size(), 100000);
    }
}

// Each code naming the one about to be defined makes the next entry one unit longer, so n codes
// decode to n(n+1)/2 units: the shape of a stream crafted to exhaust memory.
TEST(TextCompressor, BoundsTheDecodedLength)
{
    std::vector<std::pair<quint32, int>> fields{{0, 2}, {'z', 8}};
    quint32 width = 3;
    quint32 countdown = 4;
    const quint32 codes = 2000;
    for (quint32 code = 4; code < 4 + codes; ++code) {
        fields.emplace_back(code, int(width));
        if (--countdown == 0) {
            countdown = 1u << width;
            ++width;
        }
    }
    fields.emplace_back(2, int(width));
    const QString coded = handCoded(fields);
    const qsizetype decodedLength = qsizetype(codes + 1) * (codes + 2) / 2;

    EXPECT_TRUE(TextCompressor::decompress(coded) == QString(decodedLength, QLatin1Char('z')));
    EXPECT_EQ(TextCompressor::decompress(coded, decodedLength).size(), decodedLength);
    EXPECT_TRUE(TextCompressor::decompress(coded, decodedLength - 1).isEmpty());
}
