#include "common/ids.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace lumora;

TEST(Ids, RandomIdHasPrefixAndTwelveCharacters)
{
    static const QRegularExpression shape(QStringLiteral("^project-[0-9a-f]{8}-[0-9a-f]{3}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = generateId(QStringLiteral("project"));
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(uuidV4().mid(14, 1), QStringLiteral("4"));
}

TEST(Ids, NameBasedUuidsMatchKnownValues)
{
    // RFC 4122 DNS namespace, widely published vector.
    EXPECT_EQ(uuidV5(QStringLiteral("www.example.com")), QStringLiteral("2ed6657d-e927-568b-95e1-2665a8aea6a2"));
    EXPECT_EQ(generateDerivedId(QStringLiteral("char"), QStringLiteral("abc"), QStringLiteral("  JOHN ")),
              QStringLiteral("char-6d7100c2-451"));
    // Non-ASCII keys hash their UTF-8 bytes.
    EXPECT_EQ(generateDerivedId("loc", "abc", QString::fromUtf8("CAFÉ")),
              "loc-" + uuidV5(QString::fromUtf8("abc:CAFÉ")).left(12));
}

// A derived id's key is trimmed by the rule names are trimmed by (ECMAScript white space and line
// terminators), not Qt's: a name that keeps a character the trim does not take must keep its own id.
TEST(Ids, DerivedIdKeysAreTrimmedAsNamesAre)
{
    struct Case {
        const char* name;
        QString key;
        bool sameAsPlain;
    };
    const QString plain = QStringLiteral("JOHN");
    const auto around = [&](char16_t c) { return QString(QChar(c)) + plain + QChar(c); };
    const Case cases[] = {
        {"spaces", QStringLiteral("  JOHN "), true},
        {"tab, line feed, carriage return", QStringLiteral("\tJOHN\r\n"), true},
        {"vertical tab and form feed", QStringLiteral("\vJOHN\f"), true},
        {"no-break space", around(0x00A0), true},
        {"ogham space mark", around(0x1680), true},
        {"en quad", around(0x2000), true},
        {"hair space", around(0x200A), true},
        {"line separator", around(0x2028), true},
        {"paragraph separator", around(0x2029), true},
        {"narrow no-break space", around(0x202F), true},
        {"medium mathematical space", around(0x205F), true},
        {"ideographic space", around(0x3000), true},
        {"zero-width no-break space (byte order mark)", around(0xFEFF), true},
        // Qt's trim takes these; the names keep them, so the ids must too.
        {"next line", around(0x0085), false},
        {"next line, leading only", QString(QChar(0x0085)) + plain, false},
        // Neither rule takes these.
        {"zero-width space", around(0x200B), false},
        {"mongolian vowel separator", around(0x180E), false},
    };
    const QString plainId = generateDerivedId(QStringLiteral("char"), QStringLiteral("abc"), plain);
    for (const Case& c : cases) {
        const QString id = generateDerivedId(QStringLiteral("char"), QStringLiteral("abc"), c.key);
        EXPECT_EQ(id == plainId, c.sameAsPlain) << c.name;
    }
}
