#include "kit/i18n.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

QStringList placeholdersOf(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QStringList names;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    names.sort();
    return names;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Each catalogue the program ships translates the English one key by key: the same keys, a real text
// for each, and the same "{name}" placeholders, so no view ever shows a key or an unfilled brace.
// English alone passes; every other language found is held to it.
TEST(CatalogueRules, EveryLanguageMatchesTheEnglishKeysAndPlaceholders)
{
    const i18n::Catalogue& catalogue = i18n::Catalogue::builtIn();
    ASSERT_TRUE(catalogue.hasLanguage(QStringLiteral("en")));
    const QHash<QString, QString> english = catalogue.texts(QStringLiteral("en"));
    ASSERT_FALSE(english.isEmpty());

    for (const QString& language : catalogue.languages()) {
        SCOPED_TRACE(language.toStdString());
        const QHash<QString, QString> texts = catalogue.texts(language);
        const QSet<QString> have(texts.keyBegin(), texts.keyEnd());
        const QSet<QString> want(english.keyBegin(), english.keyEnd());
        EXPECT_EQ(sorted(QSet(want).subtract(have).values()), QStringList()) << "missing keys";
        EXPECT_EQ(sorted(QSet(have).subtract(want).values()), QStringList()) << "keys English does not have";

        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            const QString& key = it.key();
            const QString& value = it.value();
            EXPECT_FALSE(value.trimmed().isEmpty()) << "empty text at " << key.toStdString();
            // English may say "scenes" under viewers.project.scenes; a translation that does, where
            // English says something else, is the key left in place.
            const QString lastPart = key.section(QLatin1Char('.'), -1);
            const bool keyLeftIn = value == key || (value == lastPart && english.value(key) != lastPart);
            EXPECT_FALSE(keyLeftIn) << "untranslated key at " << key.toStdString();
            if (english.contains(key)) {
                EXPECT_EQ(placeholdersOf(value), placeholdersOf(english.value(key)))
                    << "placeholders differ at " << key.toStdString();
            }
        }
    }
}

} // namespace
