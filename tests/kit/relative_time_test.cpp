/*
 * Checks how ages, counts and dates are worded in the interface languages. Ages are given as
 * differences from a fixed moment, so the expected words do not depend on the clock. Some calls
 * name the language and others use the current one, which is process-wide state, so the tests that
 * change it end in English.
 */
#include "kit/i18n.h"
#include "kit/locale_format.h"
#include "kit/relative_time.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A fixed moment in milliseconds, the unit of the constants below.
constexpr qint64 kNow = 1'700'000'000'000;
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

TEST(RelativeTime, WordsComeFromEachLanguagesOwnData)
{
    struct Case {
        const char* language;
        qint64 ago;
        const char* words;
    };
    // Amounts are cut down to whole units: 26 hours is one day and reads "yesterday", and 800 days
    // is about 2.2 years and reads "2 years ago".
    const Case cases[] = {
        {"en", 0, "now"},
        {"en", -5 * kMinute, "now"}, // a clock that ran ahead never says "in 5 minutes"
        {"en", 30 * kSecond, "30 seconds ago"},
        {"en", 1 * kMinute, "1 minute ago"},
        {"en", 59 * kMinute, "59 minutes ago"},
        {"en", 3 * kHour, "3 hours ago"},
        {"en", 1 * kDay + 2 * kHour, "yesterday"},
        {"en", 3 * kDay, "3 days ago"},
        {"en", 90 * kDay, "3 months ago"},
        {"en", 800 * kDay, "2 years ago"},
        {"de", 30 * kSecond, "vor 30 Sekunden"},
        {"de", 5 * kMinute, "vor 5 Minuten"},
        {"de", 1 * kDay, "gestern"},
        {"de", 3 * kDay, "vor 3 Tagen"},
        {"ru", 30 * kSecond, "30 секунд назад"},
        {"ru", 5 * kMinute, "5 минут назад"},
        {"ru", 1 * kDay, "вчера"},
        {"ru", 3 * kDay, "3 дня назад"},
        {"zh", 30 * kSecond, "30秒钟前"},
        {"zh", 5 * kMinute, "5分钟前"},
        {"zh", 1 * kDay, "昨天"},
        {"zh", 3 * kDay, "3天前"},
        // Not an interface language: English words rather than nothing.
        {"xx", 3 * kDay, "3 days ago"},
    };
    for (const Case& c : cases) {
        // The expected words hold Cyrillic and Chinese, so they are read as UTF-8; the language
        // codes are plain ASCII.
        EXPECT_EQ(timeAgoInWords(kNow - c.ago, kNow, QString::fromLatin1(c.language)), QString::fromUtf8(c.words))
            << c.language << " " << c.ago;
    }
}

TEST(RelativeTime, TheShortFormFollowsTheCurrentLanguage)
{
    i18n::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(timeAgoInWords(kNow - kDay, kNow), QStringLiteral("gestern"));
    i18n::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(timeAgoInWords(kNow - kDay, kNow), QStringLiteral("yesterday"));
}

TEST(LocaleFormat, CountsAndDatesFollowTheLanguage)
{
    struct Case {
        const char* language;
        const char* count;
    };
    // Russian groups digits with a no-break space, written as an escape because it looks like an
    // ordinary one.
    const Case cases[] = {
        {"en", "12,345"}, {"de", "12.345"}, {"ru", "12\u00a0345"}, {"zh", "12,345"}, {"pt", "12.345"},
    };
    for (const Case& c : cases) {
        i18n::setLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(locale_format::count(12345), QString::fromUtf8(c.count)) << c.language;
    }
    i18n::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(locale_format::date(QDate(2026, 3, 5)), QStringLiteral("Donnerstag, 5. März 2026"));
    i18n::setLanguage(QStringLiteral("en"));
    // The argument decides here, not the current language, which is English: a bare code gains the
    // region, and for Chinese the script too.
    EXPECT_EQ(locale_format::icuLocaleName(QStringLiteral("zh")), QStringLiteral("zh_Hans_CN"));
    EXPECT_EQ(locale_format::icuLocaleName(QStringLiteral("pt")), QStringLiteral("pt_BR"));
}

} // namespace
