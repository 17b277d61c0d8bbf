/*
 * Exercises a text cache that is bounded by bytes and drops the entries read longest ago when a
 * new one needs room. The fixture sets a capacity of 100 and a clock the tests move by hand, so
 * access order and byte totals follow exactly from the put, get and advance calls.
 */
#include "storage/content_cache.h"

#include "common/log.h"
#include "common/scheduler.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

QString bytes(int n, char c = 'x')
{
    return QString(n, QLatin1Char(c));
}

class ContentCacheTest : public ::testing::Test {
protected:
    ManualScheduler clock;
    ContentCache cache{100, clock};
};

TEST_F(ContentCacheTest, EvictsLeastRecentlyAccessedUntilTheNewEntryFits)
{
    // The three entries fill the cache exactly (40 + 30 + 30 = 100), so nothing is evicted yet.
    // The clock steps give each a distinct access time.
    cache.put("a", bytes(40));
    clock.advance(1);
    cache.put("b", bytes(30));
    clock.advance(1);
    cache.put("c", bytes(30));
    clock.advance(1);
    ASSERT_TRUE(cache.get("a")); // a is now the most recently accessed
    EXPECT_EQ(cache.keysByAccess(), (QStringList{"b", "c", "a"}));

    // Dropping b alone leaves 70, and 70 + 50 is still too much. Dropping c as well leaves 40, and
    // the total becomes 90.
    cache.put("d", bytes(50)); // needs 50 of 100: b and c go, a stays
    EXPECT_EQ(cache.keysByAccess(), (QStringList{"a", "d"}));
    EXPECT_EQ(cache.totalBytes(), 90);
    EXPECT_FALSE(cache.get("b"));
}

TEST_F(ContentCacheTest, AccessIsRecordedWithTimeAndCount)
{
    cache.put("a", bytes(10));
    clock.advance(25);
    cache.get("a");
    cache.get("a");
    // The count of 2 shows that neither the put nor this peek is counted as an access.
    const ContentCache::Entry* entry = cache.peek("a");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->accessCount, 2);
    EXPECT_EQ(entry->lastAccessMs, clock.nowMs());
}

TEST_F(ContentCacheTest, ReplacingAKeyFreesItsOldSizeFirst)
{
    cache.put("a", bytes(60));
    cache.put("b", bytes(30));
    // The clock never moves in this test, so b before a has to come from the order of the calls.
    cache.put("a", bytes(70)); // 70 + 30 = 100 fits once the old 60 is gone
    EXPECT_EQ(cache.keysByAccess(), (QStringList{"b", "a"}));
    EXPECT_EQ(cache.totalBytes(), 100);
    EXPECT_EQ(*cache.get("a"), bytes(70));
}

TEST_F(ContentCacheTest, SizesAreUtf8Bytes)
{
    // Counting characters would give 20 here, not 40.
    cache.put("a", QString(20, QChar(0x00E9))); // two bytes each
    EXPECT_EQ(cache.totalBytes(), 40);
}

TEST_F(ContentCacheTest, EntryLargerThanTheCapacityIsRefusedAndDropsTheOldEntry)
{
    LogCapture logs;
    cache.put("a", bytes(10));
    cache.put("b", bytes(10));
    cache.put("a", bytes(101));
    EXPECT_TRUE(logs.contains("Entry size 101 exceeds max cache size 100"));
    EXPECT_FALSE(cache.contains("a"));
    EXPECT_TRUE(cache.contains("b"));
    EXPECT_EQ(cache.totalBytes(), 10);

    // With b holding 10 bytes, 100 more cannot fit beside it, so b is evicted.
    cache.put("c", bytes(100)); // exactly the capacity is stored
    EXPECT_EQ(cache.keysByAccess(), QStringList{"c"});
}

} // namespace
