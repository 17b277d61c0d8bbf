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
