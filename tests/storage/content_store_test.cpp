/*
 * Follows script text through saving, compression, caching and loading, on top of the record
 * services of the shared fixture. A save goes through the content store, which writes the text
 * plain or coded together with its size fields and fills two caches, one for the stored form and
 * one for the decompressed text. A load goes through the script service and has to give back the
 * plain text. Because a save already fills the caches, a test that wants the stored record itself
 * to be decoded must clear them first.
 */
#include "storage/content_store.h"

#include "common/constants.h"
#include "common/error.h"
#include "common/log.h"
#include "common/text.h"
#include "editor/stored_script_writer.h"
#include "storage/record_services_fixture.h"
#include "storage/text_compressor.h"

#include <gtest/gtest.h>

#include <random>

using namespace lumora;
using namespace lumora::test;

namespace {

// A screenplay-like text that compresses well, cut to exactly n UTF-8 bytes (ASCII only).
QString compressibleText(int n)
{
    const QString line = QStringLiteral("INT. LIGHTHOUSE - NIGHT\nMARA climbs the stairs.\nMARA\nWho keeps the light?\n");
    QString text;
    while (text.size() < n)
        text += line;
    // The loop overshoots by less than one line, so the cut can fall in the middle of a word.
    return text.left(n);
}

// Printable ASCII picked at random: the coder cannot shorten it, so each byte costs more than one.
QString incompressibleText(int n, quint32 seed = 7)
{
    // A fixed seed gives the same text on every run, so sizes and ratios do not vary between runs.
    std::mt19937 rng(seed);
    QString text;
    text.reserve(n);
    // The remainder is 0 to 93, so the codes run from 33 to 126: no spaces or control characters,
    // and one UTF-8 byte each. That makes n both the character count and the byte count.
    for (int i = 0; i < n; ++i)
        text.append(QChar(char16_t(33 + rng() % 94)));
    return text;
}

// The members are public because the cache test calls them through a ContentStoreTest reference
// from inside a derived test class, where protected access would not compile.
class ContentStoreTest : public ::testing::Test, public RecordServicesFixture {
public:
    void SetUp() override
    {
        // The project comes first because the script is created inside it. Tests rely on script-1
        // being there with the title One.
        putProject("project-1", "P", true, "user-1");
        putScript("script-1", "One", "project-1");
    }

    void saveContent(const QString& id, const QString& text)
    {
        content.saveScript(Record{{"id", id}, {"content", text}});
    }

    QString loadedContent(const QString& id)
    {
        // A failed load becomes a marker text, so a comparison can tell it from a script whose
        // content is empty.
        const std::optional<Record> script = scripts.loadScript(id);
        return script ? stringField(*script, "content") : QStringLiteral("<nothing>");
    }

    // Writes a text into the record as a pull or a backup import does: past the content store.
    void writePastTheStore(const QString& id, const QString& text)
    {
        // Uses the same preparation as the store, so the four fields agree with each other, but
        // the write goes straight to the database and the caches may still hold the previous text.
        const StoredContent stored = ContentStore::prepare(text);
        db->setFields(Collection::Scripts, id,
                      Record{{"content", stored.text}, {"isCompressed", stored.isCompressed},
                             {"originalSize", stored.originalSize}, {"compressedSize", stored.storedSize}});
    }
};

TEST_F(ContentStoreTest, CompressesOnlyAboveTheThresholdAndWhenItPays)
{
    struct Case {
        const char* name;
        QString text;
        bool compressed;
    };
    // The threshold itself still counts as small: compression is tried only from one byte more,
    // and the result is kept only if it saves enough.
    const Case cases[] = {
        {"exactly the threshold", compressibleText(COMPRESSION_THRESHOLD), false},
        {"one byte above", compressibleText(COMPRESSION_THRESHOLD + 1), true},
        {"above but incompressible", incompressibleText(COMPRESSION_THRESHOLD + 1), false},
        {"small", QStringLiteral("{\"root\":{}}"), false},
    };
    // All cases save to the same script, so each one must also replace the fields left by the one
    // before. The third, for example, has to turn isCompressed back to false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        saveContent("script-1", c.text);
        const Record r = *stored(Collection::Scripts, "script-1");
        const qint64 size = utf8Length(c.text);
        const QString coded = TextCompressor::compress(c.text);
        EXPECT_EQ(boolField(r, "isCompressed"), c.compressed);
        EXPECT_EQ(intField(r, "originalSize"), size);
        EXPECT_EQ(stringField(r, "content"), c.compressed ? coded : c.text);
        // For text stored plain, both size fields hold the same number.
        EXPECT_EQ(intField(r, "compressedSize"), c.compressed ? utf8Length(coded) : size);
        if (c.compressed) {
            // This is the share that remains, not the share saved: 2000 bytes left of 10000 is
            // logged as 20.00%.
            const double percent = 100.0 * double(utf8Length(coded)) / double(size);
            EXPECT_TRUE(logs.contains(QStringLiteral("[Content Manager] Compressed content: %1 → %2 bytes (%3%)")
                                          .arg(size)
                                          .arg(utf8Length(coded))
                                          .arg(percent, 0, 'f', 2)))
                << logs.lines().join('\n').toStdString();
        } else {
            EXPECT_FALSE(logs.contains("Compressed content"));
        }
        // The caller gets plain text whichever form was stored.
        EXPECT_EQ(loadedContent("script-1"), c.text);
    }
}

// The compression done ahead (on a worker) must give exactly what a save would have stored, and is
// used only for the text it was done for.
TEST_F(ContentStoreTest, WorkDoneAheadIsUsedOnlyForItsOwnText)
{
    const QString a = compressibleText(COMPRESSION_THRESHOLD * 4);
    // b begins with the whole of a, so accepting prepared work on a matching beginning would store
    // the wrong text.
    const QString b = a + QStringLiteral(" and then some more");
    struct Case {
        const char* name;
        QString preparedFor;
        bool run;
        QString saved;
    };
    const Case cases[] = {
        {"the same text, prepared", a, true, a},
        {"another text than the one prepared", a, true, b},
        {"prepared but the work never ran", b, false, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // prepareAhead only hands back the work; nothing is ready until the returned function has
        // run. The last case skips that call, and the save must then compress the text by itself.
        std::function<void()> work = content.prepareAhead(c.preparedFor);
        if (c.run)
            work();
        LogCapture logs;
        saveContent("script-1", c.saved);
        const Record r = *stored(Collection::Scripts, "script-1");
        EXPECT_EQ(stringField(r, "content"), TextCompressor::compress(c.saved));
        EXPECT_EQ(intField(r, "originalSize"), utf8Length(c.saved));
        EXPECT_TRUE(logs.contains("[Content Manager] Compressed content:"));
        // Without this the load could be answered from the caches the save has just filled, and
        // the stored form would not be decoded.
        content.clearCaches();
        EXPECT_EQ(loadedContent("script-1"), c.saved);
    }
}

TEST_F(ContentStoreTest, IncompressibleTextIsRefusedBecauseTheCodedFormIsAtLeastNinetyPercent)
{
    const QString text = incompressibleText(COMPRESSION_THRESHOLD * 2);
    // Coded bytes over plain bytes, so lower is better: 0.5 means half the size, and above 1 the
    // coded form is longer than the text.
    const double ratio = double(utf8Length(TextCompressor::compress(text))) / double(utf8Length(text));
    ASSERT_GE(ratio, COMPRESSION_RATIO_THRESHOLD); // the fixture really is the case under test
    EXPECT_FALSE(ContentStore::prepare(text).isCompressed);
}

TEST_F(ContentStoreTest, StoredTextBeyondTheChunkingThresholdIsLoggedAndKeptWhole)
{
    LogCapture logs;
    // Incompressible text is stored as it is, so the logged size equals the length chosen here.
    // Repetitive text would shrink first.
    const QString text = incompressibleText(CHUNKING_THRESHOLD + 10);
    saveContent("script-1", text);
    EXPECT_TRUE(logs.contains(QStringLiteral("[Content Manager] Content size %1 bytes exceeds chunking threshold. "
                                             "Consider implementing chunk storage.")
                                  .arg(CHUNKING_THRESHOLD + 10)));
    EXPECT_EQ(stringField(*stored(Collection::Scripts, "script-1"), "content"), text);
}

TEST_F(ContentStoreTest, SaveWithoutContentKeepsTheStoredTextAndItsCompressionFields)
{
    const QString text = compressibleText(20000);
    saveContent("script-1", text);
    // Taken before two saves that bring no text to compress, so the three compression fields must
    // come through both with these values.
    const Record before = *stored(Collection::Scripts, "script-1");

    content.saveScript(Record{{"id", "script-1"}, {"title", "Renamed"}});
    content.saveScript(Record{{"id", "script-1"}, {"content", ""}, {"title", "Again"}});
    const Record after = *stored(Collection::Scripts, "script-1");
    EXPECT_EQ(stringField(after, "title"), "Again");
    EXPECT_EQ(stringField(after, "content"), "");
    for (const char* field : {"isCompressed", "originalSize", "compressedSize"})
        EXPECT_EQ(after[field], before[field]) << field;
}

TEST_F(ContentStoreTest, ScriptWithoutIdIsRefused)
{
    try {
        content.saveScript(Record{{"title", "No id"}, {"content", "x"}});
        // Reached only if the save did not throw; without it the test would pass when no error is
        // raised.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Script ID is required");
    }
    // The refused save must not leave a queued change behind.
    EXPECT_TRUE(queuedSummary().isEmpty());
}

TEST_F(ContentStoreTest, SecondLoadOfACompressedTextComesFromTheCache)
{
    const QString text = compressibleText(30000);
    saveContent("script-1", text);
    // The save has filled the caches, so without this the first load would already be a hit.
    content.clearCaches();

    LogCapture logs;
    EXPECT_EQ(loadedContent("script-1"), text);
    EXPECT_FALSE(logs.contains("Cache HIT"));
    EXPECT_EQ(loadedContent("script-1"), text);
    // The log capture spans both loads, so a count of one means that only the second was answered
    // from the cache.
    EXPECT_EQ(logs.count("[Content Manager] Cache HIT (decompressed): script-1"), 1);
}

TEST_F(ContentStoreTest, UnreadableCompressedTextFailsTheLoadAndLeavesTheRecord)
{
    // Written directly to the database, since a save would never produce a record marked as
    // compressed whose text cannot be decoded.
    db->setFields(Collection::Scripts, "script-1", Record{{"content", "\x01 not a coded stream"}, {"isCompressed", true}});
    LogCapture logs;
    // loadScript turns the failure into an empty result and a log line, while readScript below
    // hands the message to its caller.
    EXPECT_FALSE(scripts.loadScript("script-1"));
    EXPECT_TRUE(logs.contains("Error loading script: Failed to decompress content for script script-1"))
        << logs.lines().join('\n').toStdString();
    const ScriptReadResult read = scripts.readScript("script-1");
    EXPECT_EQ(read.error, "Failed to decompress content for script script-1");
    // The undecodable text must stay as it was; a failed read may not overwrite it.
    EXPECT_EQ(stringField(*stored(Collection::Scripts, "script-1"), "content"), "\x01 not a coded stream");
}

TEST_F(ContentStoreTest, CacheNeverAnswersWithATextThatIsNoLongerStored)
{
    const QString first = compressibleText(20000);
    // Both texts repeat the same lines, so the second starts with the first. The extra length and
    // the ending tell them apart.
    const QString second = compressibleText(25000) + QStringLiteral("THE END");
    struct Path {
        const char* name;
        std::function<void(ContentStoreTest&)> write;
        QString expected;
    };
    // Each path changes the stored text in a different way, and the load after it must show the
    // new text even though the caches held the old one.
    const Path paths[] = {
        {"save through the store", [&](ContentStoreTest& t) { t.saveContent("script-1", second); }, second},
        {"pull or backup import past the store", [&](ContentStoreTest& t) { t.writePastTheStore("script-1", second); },
         second},
        {"small text saved after a compressed one", [&](ContentStoreTest& t) { t.saveContent("script-1", "{}"); }, "{}"},
        {"editor write-back",
         [&](ContentStoreTest& t) {
             StoredScriptWriter writer(t.content, t.writer);
             writer.saveScriptContent("script-1", second, true);
         },
         second},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        // Puts the first text back before each path, so every path starts from the same record and
        // filled caches.
        saveContent("script-1", first);
        ASSERT_EQ(loadedContent("script-1"), first); // both caches hold the first text now
        p.write(*this);
        EXPECT_EQ(loadedContent("script-1"), p.expected);
    }
}

TEST_F(ContentStoreTest, InvalidateAndPermanentDeletionEmptyBothCaches)
{
    saveContent("script-1", compressibleText(20000));
    EXPECT_TRUE(content.storedCache().contains("script-1"));
    EXPECT_TRUE(content.decompressedCache().contains("script-1"));
    content.invalidate("script-1");
    EXPECT_FALSE(content.storedCache().contains("script-1"));
    EXPECT_FALSE(content.decompressedCache().contains("script-1"));

    // The caches are empty after the invalidation, so they are filled again; otherwise the checks
    // after the deletion would pass without proving anything.
    saveContent("script-1", compressibleText(20000));
    ASSERT_TRUE(trash.permanentlyDeleteScript("script-1"));
    EXPECT_FALSE(content.storedCache().contains("script-1"));
    EXPECT_FALSE(content.decompressedCache().contains("script-1"));
}

TEST_F(ContentStoreTest, CachesHaveTheirCapacitiesAndEvictTheLeastRecentlyAccessedScript)
{
    // In bytes these are 52,428,800 for the stored form and 31,457,280 for the decompressed text.
    EXPECT_EQ(content.storedCache().maxBytes(), 50 * 1024 * 1024);
    EXPECT_EQ(content.decompressedCache().maxBytes(), 30 * 1024 * 1024);

    // Three texts of 12 MB each fit the stored cache (their coded forms are small) but only two fit the
    // decompressed one: the one read longest ago leaves.
    const QString big = compressibleText(12 * 1024 * 1024);
    // The scripts are created before their content is saved; the fixture only provides script-1.
    for (const char* id : {"script-a", "script-b", "script-c"})
        putScript(id, id, "project-1");
    saveContent("script-a", big);
    // Moving the clock between the steps gives every access its own time, so the eviction order
    // does not rest on ties.
    scheduler.advance(10);
    saveContent("script-b", big);
    scheduler.advance(10);
    ASSERT_EQ(loadedContent("script-a"), big); // a is now more recent than b
    scheduler.advance(10);
    // One text is 12,582,912 bytes. Two take 25,165,824 and fit in the decompressed cache, but
    // three would take 37,748,736, so b has to leave.
    saveContent("script-c", big);
    EXPECT_EQ(content.decompressedCache().keysByAccess(), (QStringList{"script-a", "script-c"}));
    // Nothing is evicted here, and a stands after b because loading it refreshed its place in this
    // cache too.
    EXPECT_EQ(content.storedCache().keysByAccess(), (QStringList{"script-b", "script-a", "script-c"}));
}

TEST_F(ContentStoreTest, EditorWriteBackStoresContentAndCursor)
{
    // this->writer is needed because inside its own initializer the plain name already means the
    // new local variable, not the fixture's member.
    StoredScriptWriter writer(content, this->writer);
    writer.saveScriptContent("script-1", compressibleText(9000), false);
    writer.saveCursorPosition("script-1", "{\"anchorPath\":[0,0],\"anchorOffset\":3,\"focusPath\":[0,0],\"focusOffset\":3}");
    // Read after both write-backs, so it also shows that storing the cursor left the compressed
    // content and the title alone.
    const Record r = *stored(Collection::Scripts, "script-1");
    EXPECT_TRUE(boolField(r, "isCompressed"));
    EXPECT_EQ(stringField(r, "cursorPosition"), "{\"anchorPath\":[0,0],\"anchorOffset\":3,\"focusPath\":[0,0],\"focusOffset\":3}");
    EXPECT_EQ(stringField(r, "title"), "One");
    EXPECT_EQ(loadedContent("script-1"), compressibleText(9000));

    // A script that no longer exists cannot take a write-back: the editor hears why.
    EXPECT_THROW(writer.saveScriptContent("script-gone", "{}", false), Error);
    EXPECT_THROW(writer.saveCursorPosition("script-gone", "{}"), Error);
    // The failed write-backs must not create a record for the missing script.
    EXPECT_FALSE(stored(Collection::Scripts, "script-gone"));
}

} // namespace
