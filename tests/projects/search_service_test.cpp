/*
 * Searches scripts and comments stored in a real test database and checks the results field by
 * field. The helpers write records, find() runs a query as the guest user, and the assertions read
 * back ids, titles, excerpts and order. A result id ends in the match's offset in the script's
 * text, with elements joined by line breaks, while matchIndex is the zero-based element that holds
 * it. The last part checks that matching on lower-cased text still reports positions in the text
 * as written.
 */
#include "search_fixture.h"

#include "common/log.h"
#include "projects/search_text.h"
#include "storage/backup_service.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

using Elements = std::vector<FixtureElement>;
// Element types as the fixture stores them. Scene titles in results come from the headings.
const QString H = QStringLiteral("heading");
const QString A = QStringLiteral("action");
const QString D = QStringLiteral("dialogue");

class SearchServiceTest : public ::testing::Test, public SearchFixture {};

TEST_F(SearchServiceTest, QueriesShorterThanTwoCharactersAfterTrimmingFindNothing)
{
    script("script-a", "Alpha", {{A, "a b a b aa"}});
    EXPECT_TRUE(find("a").empty());
    EXPECT_TRUE(find("  a  ").empty());
    EXPECT_EQ(find("aa").size(), 1u);
    // The needle itself is not trimmed: the space belongs to what is looked for.
    EXPECT_EQ(find(" b a").size(), 2u);
}

TEST_F(SearchServiceTest, ScriptMatchCarriesItsSceneElementExcerptAndId)
{
    // "lantern" starts 65 characters into this element: 60 of x and the 5 of " the ". Both fillers
    // are longer than the excerpt's reach, so it has to be cut on either side.
    const QString longAction = QString(60, QLatin1Char('x')) + " the lantern " + QString(60, QLatin1Char('y'));
    script("script-a", "Alpha", {{A, "Opening words."}, {H, "INT. TOWER - NIGHT"}, {A, longAction}});
    const auto results = find("LANTERN");
    ASSERT_EQ(results.size(), 1u);
    const SearchResult& r = results.front();
    // The first element takes 14 characters and a line break, the heading 18 and a line break, so
    // the third starts at 34 and the match lies at 34 + 65 = 99.
    const int offset = int(QStringLiteral("Opening words.\nINT. TOWER - NIGHT\n").size()) + 65;
    EXPECT_EQ(r.id, QStringLiteral("script-script-a-%1").arg(offset));
    EXPECT_EQ(r.type, "script");
    EXPECT_EQ(r.title, "INT. TOWER - NIGHT");
    EXPECT_EQ(r.matchIndex, 2);
    EXPECT_EQ(r.matchedText, "lantern");
    EXPECT_EQ(r.scriptTitle, "Alpha");
    EXPECT_EQ(r.projectId, "project-1");
    EXPECT_EQ(r.projectName, "Project project-1");
    // Fifty characters are kept on each side of the match: 45 of x plus " the " before it, a space
    // plus 49 of y after it. The dots mark text left out.
    EXPECT_EQ(r.excerpt, "..." + QString(45, QLatin1Char('x')) + " the lantern " + QString(49, QLatin1Char('y')) + "...");
}

TEST_F(SearchServiceTest, MatchBeforeAnyHeadingAndExcerptClippedAtBothEnds)
{
    script("script-a", "Alpha", {{A, "Short line"}});
    const auto results = find("line");
    ASSERT_EQ(results.size(), 1u);
    // With no heading above the match, a fixed title is used. The text ends within reach on both
    // sides, so the excerpt has no dots.
    EXPECT_EQ(results[0].title, "Script Content");
    EXPECT_EQ(results[0].excerpt, "Short line");
}

TEST_F(SearchServiceTest, AWordEightTimesInOneScriptGivesFiveResultsAndTheLimitHolds)
{
    script("script-a", "Alpha", {{A, "bell bell bell bell"}, {A, "bell bell bell bell"}});
    script("script-b", "Beta", {{A, "bell"}});
    const auto results = find("bell");
    // Five of the eight matches in script-a count, and the one in script-b makes six. The cap per
    // script keeps one script from crowding out the others.
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[4].scriptId, "script-a");
    EXPECT_EQ(results[4].matchIndex, 1); // the fifth is the first of the second element
    EXPECT_EQ(results[5].scriptId, "script-b");
    // Here the overall limit is lower than the cap of five per script, so it decides.
    EXPECT_EQ(find("bell", {}, 3).size(), 3u);
}

TEST_F(SearchServiceTest, OutlineMatchIsTitledByTheSceneBeforeIt)
{
    // The outline element counts in matchIndex like the others, but its own text does not become
    // the title.
    script("script-a", "Alpha", {{H, "EXT. PIER - DAWN"}, {"outline", "Act one: the storm"}, {A, "Waves."}});
    const auto results = find("storm");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].title, "EXT. PIER - DAWN");
    EXPECT_EQ(results[0].matchIndex, 1);
}

TEST_F(SearchServiceTest, OpenScriptGroupFirstAndCommentsAfterTheScriptMatchesOfTheirGroup)
{
    script("script-a", "Alpha", {{A, "the harbour"}});
    script("script-b", "Beta", {{A, "a harbour wall"}});
    script("script-c", "Gamma", {{A, "harbour lights"}});
    note("n1", "script-b", "Move the harbour scene");
    note("n2", "script-a", "harbour again");
    // The last argument marks the comment as resolved. It contains "harbour" too, so its absence
    // from both lists below shows that it is skipped.
    note("n3", "script-b", "Harbour, resolved", true);

    EXPECT_EQ(ids(find("harbour")),
              QStringList({"script-script-a-4", "script-script-b-2", "script-script-c-0", "note-n2", "note-n1"}));
    // Naming script-b as the open script puts its match and its comment ahead of the matches of
    // the other scripts. Without an open script, all script matches come before all comments.
    EXPECT_EQ(ids(find("harbour", "script-b")),
              QStringList({"script-script-b-2", "note-n1", "script-script-a-4", "script-script-c-0", "note-n2"}));
    const auto notes = find("move the");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].type, "note");
    EXPECT_EQ(notes[0].title, "Comment");
    EXPECT_EQ(notes[0].inlineMarkId, "mark-n1");
    EXPECT_EQ(notes[0].matchIndex, 0);
    EXPECT_EQ(notes[0].scriptTitle, "Beta");
    // The query was typed in lower case; the result keeps the case of the comment.
    EXPECT_EQ(notes[0].matchedText, "Move the");
    EXPECT_TRUE(find("resolved").empty());
}

TEST_F(SearchServiceTest, TrashedProjectsTrashedScriptsAndOtherUsersAreNotSearched)
{
    script("script-a", "Alpha", {{A, "needle here"}});
    script("script-t", "Trashed", {{A, "needle here"}});
    // A deletedAt value is what puts a script in the trash. Its comment n1 must drop out of the
    // search with it.
    db->setFields(Collection::Scripts, "script-t", Record{{"deletedAt", 5}});
    putProject("project-gone", "Gone", true, GUEST_ID, 7);
    // This script carries no deletedAt of its own; it is left out only because its project is in
    // the trash.
    script("script-g", "In a trashed project", {{A, "needle here"}}, "project-gone");
    putProject("project-other", "Theirs", true, "user-other-00000");
    script("script-o", "Not mine", {{A, "needle here"}}, "project-other");
    note("n1", "script-t", "needle in a trashed script");

    EXPECT_EQ(ids(find("needle")), QStringList({"script-script-a-0"}));
    EXPECT_TRUE(service.search({"needle", QString(), 30, {}}).empty());
}

TEST_F(SearchServiceTest, CompressedEmptyAndBrokenContentsAreHandled)
{
    // 200 nearly equal lines make the content large enough to be stored compressed, which is
    // asserted below so that the test really covers that path. The searched word follows them as
    // element 200.
    Elements big;
    for (int i = 0; i < 200; ++i)
        big.push_back({A, QStringLiteral("Line %1 of a long scene that repeats itself.").arg(i)});
    big.push_back({A, "The buried word."});
    script("script-big", "Big", big);
    ASSERT_TRUE(boolField(*db->findById(Collection::Scripts, "script-big"), "isCompressed"));
    putScript("script-empty", "Empty", "project-1");
    putScript("script-broken", "Broken", "project-1");
    // Both damaged contents hold the word "buried" in their raw text. A search over the stored
    // string instead of the parsed elements would give more than one result.
    db->setFields(Collection::Scripts, "script-broken", Record{{"content", "not json buried"}});
    putScript("script-bad", "Bad code", "project-1");
    db->setFields(Collection::Scripts, "script-bad", Record{{"content", "@@@ buried"}, {"isCompressed", true}});

    for (const auto& results : {find("buried"), service.searchContents({"buried", GUEST_ID, 30, {}})}) {
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].scriptId, "script-big");
        EXPECT_EQ(results[0].matchIndex, 200);
    }
}

TEST_F(SearchServiceTest, FailureIsLoggedAndGivesNoResults)
{
    script("script-a", "Alpha", {{A, "needle"}});
    LogCapture capture;
    // Closing the database makes the search fail on its first read. The error must end in the log
    // and an empty list, not reach the caller.
    db->close();
    EXPECT_TRUE(find("needle").empty());
    EXPECT_TRUE(capture.lines().join('\n').contains("[SearchService] Error searching:"));
}

// Lower-casing that lengthens or rewrites characters still selects exactly the written stretch.
struct FoldCase {
    const char* name;
    const char* text;
    const char* query;
    const char* matched; // as written in the text; "" for no match
    int start;           // in the original text
};

class FoldedMatchTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldedMatchTest, MatchMapsBackToTheOriginal)
{
    const FoldCase& c = GetParam();
    // The test's base class supplies the parameter, so the fixture is a local object here, with a
    // fresh one for each case.
    SearchFixture f;
    const QString text = QString::fromUtf8(c.text);
    f.script("script-u", "Unicode", {{A, text}});
    const auto results = f.find(QString::fromUtf8(c.query));
    // An empty expected string means that no result may come back, so there is nothing further to
    // compare.
    if (!*c.matched) {
        EXPECT_TRUE(results.empty());
        return;
    }
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].matchedText, QString::fromUtf8(c.matched));
    EXPECT_EQ(results[0].id, QStringLiteral("script-script-u-%1").arg(c.start));
    // Cutting the text at the expected start with the reported length must give the match again,
    // which ties the offset and the length together.
    EXPECT_EQ(text.mid(c.start, results[0].matchedText.size()), results[0].matchedText);
    EXPECT_EQ(results[0].excerpt, text); // short: the whole text, unclipped
}

// Starts are counted in UTF-16 units of the original. In "İSTANBUL by night" the word "night" is
// at 12, though at 13 once lowered; an emoji counts as two units. A plain "istanbul" finds nothing
// in "İSTANBUL" because the combining dot stands between its "i" and "s". Both forms of the small
// sigma match each other.
INSTANTIATE_TEST_SUITE_P(
    Unicode, FoldedMatchTest,
    ::testing::Values(FoldCase{"plain", "Hello World", "WORLD", "World", 6},
                      // "İ" lowers to "i" and a combining dot: the text after it moves by one.
                      FoldCase{"dottedCapitalBefore", "İSTANBUL by night", "night", "night", 12},
                      FoldCase{"dottedCapitalInside", "go to İSTANBUL now", "İstanbul", "İSTANBUL", 6},
                      FoldCase{"dottedCapitalHalf", "İSTANBUL", "stanbul", "STANBUL", 1},
                      FoldCase{"plainIDoesNotMatchDotted", "İSTANBUL", "istanbul", "", 0},
                      FoldCase{"twoDottedCapitals", "İİ and İZMİR", "izmi̇r", "", 0},
                      FoldCase{"dottedTwiceThenWord", "İİ and İZMİR", "i̇zmi̇r", "İZMİR", 7},
                      FoldCase{"sharpS", "Die STRAẞE ist lang", "straße", "STRAẞE", 4},
                      FoldCase{"sharpSAfterDotted", "İ Straße", "straße", "Straße", 2},
                      FoldCase{"finalSigma", "ΟΔΟΣ ΚΑΙ", "οδος", "ΟΔΟΣ", 0},
                      FoldCase{"finalSigmaTyped", "στην οδός", "ΟΔΌΣ", "οδός", 5},
                      FoldCase{"surrogatesAfterDotted", "İ 😀 Deseret 𐐀x", "𐐨x", "𐐀x", 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FoldedText, StretchEndingInsideAnExpandedCharacterTakesAllOfIt)
{
    // The lowered text has four units, a, i, dot and b, for three original ones. Position 4, one
    // past the end, must map to 3 so that a match reaching the end can be cut out.
    const FoldedText folded(QStringLiteral("aİb"));
    ASSERT_EQ(folded.text(), QStringLiteral("ai\u0307b"));
    EXPECT_EQ(folded.originalStart(2), 1); // the combining dot came from "İ"
    EXPECT_EQ(folded.originalEnd(2), 2);   // "ai" covers "aİ"
    EXPECT_EQ(folded.originalEnd(4), 3);
    EXPECT_EQ(folded.originalStart(4), 3);
}

} // namespace
} // namespace lumora::test
