/*
 * Checks how a script's text is turned into characters, scenes, locations and outlines. The first
 * part pins ids and colours to fixed values. The second tests the single rules for cue names,
 * headings and excerpts on their own. The third runs whole documents through calculateEntities,
 * mostly by way of derive, which serializes the document first so that parsing is covered as well.
 * Ids depend on the script id and on the entity's own data, so the same input has to give the same
 * ids each time.
 */
#include "editor/entity_extraction.h"

#include "common/ids.h"
#include "common/log.h"
#include "editor/document.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

// Readable failure messages; internal linkage so no other test file can clash with it.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace lumora;

namespace {

// The literal ids below were computed for this script id; with another value each of them would be
// wrong.
const QString kScript = QStringLiteral("abc");

// Takes the type as a plain string, so a test can also make elements of a type the calculator does
// not know.
Block el(const char* type, const QString& text) { return Block::makeElement(QString::fromUtf8(type), text); }
Block heading(const QString& text) { return el("heading", text); }
Block action(const QString& text) { return el("action", text); }
Block cue(const QString& text) { return el("character", text); }
Block dialogue(const QString& text) { return el("dialogue", text); }

Document doc(std::initializer_list<Block> blocks)
{
    Document d;
    d.blocks.assign(blocks.begin(), blocks.end());
    return d;
}

// Goes through the stored text, as the write-back hands it over.
ScriptEntities derive(const Document& d) { return calculateEntities(serializeDocument(d), kScript); }

// Reduces the records to their names in list order, so that one comparison checks content, order
// and the absence of duplicates.
QStringList names(const QList<CharacterEntity>& list)
{
    QStringList out;
    for (const auto& c : list)
        out << c.name;
    return out;
}

// The same reduction for the speakers of one scene, whose entries are SceneCharacter records and
// not CharacterEntity.
QStringList sceneSpeakers(const SceneEntity& scene)
{
    QStringList out;
    for (const auto& c : scene.characters)
        out << c.name;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Ids and colours against values computed independently (RFC 4122 v5 in the DNS namespace).

TEST(EntityIds, DerivedIdsMatchKnownValues)
{
    EXPECT_EQ(characterEntityId(kScript, QStringLiteral("JOHN")), QStringLiteral("char-6d7100c2-451"));
    EXPECT_EQ(sceneEntityId(kScript, 1, QStringLiteral("INT. COFFEE SHOP - DAY")),
              QStringLiteral("scene-2ada7a44-3ff"));
    // The same heading as scene 2 gets another id: the number is part of what is hashed, so equal
    // titles do not collide.
    EXPECT_EQ(sceneEntityId(kScript, 2, QStringLiteral("INT. COFFEE SHOP - DAY")),
              QStringLiteral("scene-6f2bf853-5a6"));
    EXPECT_EQ(outlineEntityId(kScript, 1, QStringLiteral("Act One"), 0), QStringLiteral("outline-183444e0-952"));
    EXPECT_EQ(locationEntityId(kScript, QStringLiteral("KITCHEN")), QStringLiteral("loc-8738550e-fc9"));
}

TEST(EntityIds, ColoursFromNames)
{
    struct Case {
        // Held as UTF-8 and converted with fromUtf8, because the names include accented letters,
        // Cyrillic and an emoji. KITCHEN and Kitchen must share a colour, and the empty name has
        // one too.
        const char* name;
        const char* color;
    };
    // THE DRIVER, ALEXANDRIA and CITY STREET hash to negative values: the magnitude picks the colour,
    // not a negative remainder.
    const Case cases[] = {
        {"JOHN", "amber"},       {"NARRATOR", "cyan"},    {"KITCHEN", "purple"},  {"Kitchen", "purple"},
        {"MARÍA", "green"},      {"THE DRIVER", "teal"},  {"DR. OKAFOR", "purple"},
        {"ALEXANDRIA", "emerald"}, {"CITY STREET", "orange"}, {"😀A", "sky"},     {"ЖЕНЯ", "blue"},
        {"", "red"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deriveEntityColor(QString::fromUtf8(c.name)), QString::fromUtf8(c.color)) << c.name;
}

TEST(EntityIds, CalculatedRecordsCarryIdsAndColours)
{
    // The second cue carries an extension that is not part of the name, so its colour must be the
    // one the table above gives for NARRATOR.
    const ScriptEntities e = derive(doc({heading(QStringLiteral("INT. COFFEE SHOP - DAY")),
                                         cue(QStringLiteral("JOHN")), cue(QStringLiteral("NARRATOR (V.O.)"))}));
    ASSERT_EQ(e.characters.size(), 2);
    // Compares the whole record, so a change to any field, the empty third one included, shows up
    // here.
    EXPECT_EQ(e.characters[0], (CharacterEntity{QStringLiteral("char-6d7100c2-451"), QStringLiteral("JOHN"),
                                                QString(), QStringLiteral("amber")}));
    EXPECT_EQ(e.characters[1].color, QStringLiteral("cyan"));
    ASSERT_EQ(e.scenes.size(), 1);
    EXPECT_EQ(e.scenes[0].id, QStringLiteral("scene-2ada7a44-3ff"));
    // A scene repeats the id, name and colour of its speaker, and these must agree with the entry
    // in the character list.
    EXPECT_EQ(e.scenes[0].characters[0],
              (SceneCharacter{QStringLiteral("char-6d7100c2-451"), QStringLiteral("JOHN"), QStringLiteral("amber")}));
    EXPECT_EQ(e.scenes[0].characterIds(),
              QStringList({QStringLiteral("char-6d7100c2-451"), e.characters[1].id}));
    ASSERT_EQ(e.locations.size(), 1);
    EXPECT_EQ(e.locations[0], (LocationEntity{locationEntityId(kScript, QStringLiteral("COFFEE SHOP")),
                                              QStringLiteral("COFFEE SHOP"), QString(),
                                              deriveEntityColor(QStringLiteral("COFFEE SHOP"))}));
    // The scene's colour is an unset optional, unlike the characters and locations, which get
    // theirs from the name.
    EXPECT_FALSE(e.scenes[0].color.has_value());
    EXPECT_TRUE(e.props.isEmpty());
}

TEST(EntityIds, TwoNamesNeverShareAnId)
{
    // Names keep a leading U+0085 (it is no white space to them): the id must not drop it either.
    const QString nel = QString(QChar(0x0085)) + QStringLiteral("JOHN");
    // Three cues that look alike on screen: plain JOHN, one with U+0085 in front and one with
    // U+FEFF in front. The last is trimmed to the first, so two characters remain.
    const ScriptEntities e = derive(doc({heading(QStringLiteral("INT. HALL - DAY")), cue(QStringLiteral("JOHN")),
                                         cue(nel), cue(QString(QChar(0xFEFF)) + QStringLiteral("JOHN"))}));
    ASSERT_EQ(names(e.characters), (QStringList{QStringLiteral("JOHN"), nel}))
        << "U+FEFF is white space to names and ids alike";
    EXPECT_NE(e.characters[0].id, e.characters[1].id);
    ASSERT_EQ(e.scenes.size(), 1);
    // The scene must refer to both characters by the ids from the character list, in order of
    // appearance.
    EXPECT_EQ(e.scenes[0].characterIds(), (QStringList{e.characters[0].id, e.characters[1].id}));
}

// ---------------------------------------------------------------------------------------------
// Cue names and headings

TEST(EntityRules, CueNames)
{
    struct Case {
        QString cue;
        // No value means that the cue names nobody and adds no character.
        std::optional<QString> name;
    };
    // The longest name that is accepted; one code unit more and the cue gives no name. The limit
    // applies after the trailing groups are removed, so 49 letters followed by " (V.O.)" still
    // pass.
    const QString fortyNine(49, u'A');
    const Case cases[] = {
        {QStringLiteral("JOHN"), QStringLiteral("JOHN")},
        {QStringLiteral("  john  "), QStringLiteral("JOHN")},
        {QStringLiteral("JOHN (V.O.)"), QStringLiteral("JOHN")},
        {QStringLiteral("JOHN (V.O.) (CONT'D)"), QStringLiteral("JOHN")},
        {QStringLiteral("JOHN(O.S.)(CONT'D)"), QStringLiteral("JOHN")},
        {QStringLiteral("Dr. Okafor (cont'd)"), QStringLiteral("DR. OKAFOR")},
        {QStringLiteral("(V.O.)"), std::nullopt},
        {QStringLiteral("(V.O.) (CONT'D)"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        // An empty group is not a group, and neither is anything after the last one.
        {QStringLiteral("JOHN ()"), QStringLiteral("JOHN ()")},
        {QStringLiteral("JOHN (V.O.) LATER"), QStringLiteral("JOHN (V.O.) LATER")},
        // A group may contain "(": the whole "(B (C)" goes.
        {QStringLiteral("ANNA (B (C)"), QStringLiteral("ANNA")},
        {QStringLiteral("ANNA (1) () (2)"), QStringLiteral("ANNA (1) ()")},
        {QStringLiteral("léa"), QStringLiteral("LÉA")},
        {fortyNine, fortyNine},
        {fortyNine + u'A', std::nullopt},
        {fortyNine + QStringLiteral(" (V.O.)"), fortyNine},
        // 24 surrogate pairs and one letter: 49 code units.
        {QString::fromUtf8("😀").repeated(24) + u'A', QString::fromUtf8("😀").repeated(24) + u'A'},
        {QString::fromUtf8("😀").repeated(25), std::nullopt},
    };
    // The cue itself is the failure message, since the cases have no names.
    for (const Case& c : cases)
        EXPECT_EQ(characterNameFromCue(c.cue), c.name) << c.cue.toStdString();
}

TEST(EntityRules, LocationsFromHeadings)
{
    struct Case {
        QString heading;
        std::optional<QString> location;
    };
    // A location needs one leading word made of letters, at most one dot, then white space and
    // some text, which ends at the first hyphen with white space on both sides. So HALL-WAY stays
    // whole, "KITCHEN -DAY" is not split, and "INT./EXT." or "1." in front gives no location. The
    // leading word is not compared with a fixed list, as the Cyrillic and French headings show,
    // and the location keeps its case.
    const Case cases[] = {
        {QStringLiteral("INT. KITCHEN - DAY"), QStringLiteral("KITCHEN")},
        {QStringLiteral("EXT. CITY STREET - NIGHT - LATER"), QStringLiteral("CITY STREET")},
        {QStringLiteral("INT./EXT. CAR - DAY"), std::nullopt},
        {QStringLiteral("int. Kitchen - day"), QStringLiteral("Kitchen")},
        {QStringLiteral("EXT  BEACH"), QStringLiteral("BEACH")},
        {QStringLiteral("INT. HALL-WAY - DAY"), QStringLiteral("HALL-WAY")},
        {QStringLiteral("INT. KITCHEN -DAY"), QStringLiteral("KITCHEN -DAY")},
        {QStringLiteral("INT. KITCHEN   -   DAY"), QStringLiteral("KITCHEN")},
        {QString::fromUtf8("ИНТ. КУХНЯ - ДЕНЬ"), QString::fromUtf8("КУХНЯ")},
        {QString::fromUtf8("intérieur café - jour"), QString::fromUtf8("café")},
        {QStringLiteral("INT."), std::nullopt},
        {QStringLiteral("INT.. KITCHEN"), std::nullopt},
        {QStringLiteral("1. KITCHEN"), std::nullopt},
        {QStringLiteral("KITCHEN"), std::nullopt},
        {QStringLiteral("I/E. CAR"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(locationFromHeading(c.heading), c.location) << c.heading.toStdString();
}

TEST(EntityRules, ExcerptsAreCutAtHundredCodeUnits)
{
    // Exactly at the limit, so it must come back uncut.
    const QString hundred(100, u'x');
    EXPECT_EQ(excerptOf(QStringLiteral("  She waits.  ")), QStringLiteral("She waits."));
    EXPECT_EQ(excerptOf(hundred), hundred);
    EXPECT_EQ(excerptOf(QString(150, u'y')), QString(100, u'y'));
    // Trimming comes before cutting: were it the other way round, the three blanks would use up
    // part of the hundred and 97 letters would be left.
    EXPECT_EQ(excerptOf(QStringLiteral("   ") + QString(150, u'y')), QString(100, u'y'));
    // Surrogate pairs count two units; one that would straddle the cut is left out whole.
    const QString emoji = QString::fromUtf8("😀");
    // Fifty pairs fill the hundred units exactly, so the z after them is dropped and no pair is
    // split.
    EXPECT_EQ(excerptOf(emoji.repeated(50) + u'z'), emoji.repeated(50));
    // The leading letter shifts the pairs by one: 1 + 49 * 2 = 99, and the fiftieth pair would
    // take units 100 and 101. The result is therefore 99 units long, not 100.
    EXPECT_EQ(excerptOf(u'a' + emoji.repeated(60)), u'a' + emoji.repeated(49));
    EXPECT_EQ(excerptOf(u'a' + emoji.repeated(60)).size(), 99);
}

// ---------------------------------------------------------------------------------------------
// The walk

TEST(EntityWalk, EmptyOrUnreadableTextGivesEmptyLists)
{
    // Must exist before the calls whose log lines it is to catch.
    LogCapture capture;
    EXPECT_TRUE(calculateEntities(QString(), kScript).isEmpty());
    // Empty text counts as an empty script and not as an error, so nothing is logged, whereas
    // unparsable text is reported and still gives empty lists instead of throwing.
    EXPECT_TRUE(capture.lines().isEmpty());
    EXPECT_TRUE(calculateEntities(QStringLiteral("{not json"), kScript).isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("[Entity Calculator] Error calculating entities:")));
    EXPECT_TRUE(calculateEntities(doc({}), kScript).isEmpty());
}

TEST(EntityWalk, ScenesNumbersExcerptsAndSpeakers)
{
    // One document that mixes the rules. Scene 1 looks ahead past the blank action, the cue and
    // the dialogue to the 150 letters, and cuts them to 100. The blank heading takes no number, so
    // the pier is scene 2 and the car scene 3.
    const ScriptEntities e = derive(doc({
        cue(QStringLiteral("PROLOGUE VOICE")), // before any heading: a character, in no scene
        heading(QStringLiteral("  INT. KITCHEN - DAY  ")),
        action(QStringLiteral("   ")),
        cue(QStringLiteral("ANNA")),
        dialogue(QStringLiteral("Hi.")),
        action(QString(150, u'k')),
        cue(QStringLiteral("MARCUS (O.S.)")),
        cue(QStringLiteral("anna (CONT'D)")),
        heading(QString()),                   // blank: not a scene, no number
        action(QStringLiteral("Lost to the look-ahead of scene 1.")),
        heading(QStringLiteral("EXT. PIER - NIGHT")),
        heading(QStringLiteral("INT./EXT. CAR - DAY")),
        action(QStringLiteral("  The engine coughs.  ")),
        cue(QStringLiteral("MARCUS")),
        cue(QStringLiteral("(V.O.)")),
    }));
    ASSERT_EQ(e.scenes.size(), 3);
    const SceneEntity& s1 = e.scenes[0];
    EXPECT_EQ(s1.number, 1);
    EXPECT_EQ(s1.title, QStringLiteral("INT. KITCHEN - DAY"));
    EXPECT_EQ(s1.excerpt, QString(100, u'k'));
    // ANNA speaks twice, the second time in lower case with an extension, and must be listed once,
    // at her first place.
    EXPECT_EQ(sceneSpeakers(s1), QStringList({QStringLiteral("ANNA"), QStringLiteral("MARCUS")}));
    // The document order counts from 0 while scene numbers count from 1.
    EXPECT_EQ(s1.documentOrder, 0);

    const SceneEntity& s2 = e.scenes[1];
    EXPECT_EQ(s2.number, 2);
    EXPECT_EQ(s2.title, QStringLiteral("EXT. PIER - NIGHT"));
    EXPECT_FALSE(s2.excerpt.has_value()); // the next heading comes before any action
    EXPECT_TRUE(s2.characters.isEmpty());
    EXPECT_TRUE(s2.characterIds().isEmpty());

    const SceneEntity& s3 = e.scenes[2];
    EXPECT_EQ(s3.number, 3);
    EXPECT_EQ(s3.excerpt, QStringLiteral("The engine coughs."));
    // The cue "(V.O.)" has no name left once the group is removed, so it adds no speaker.
    EXPECT_EQ(sceneSpeakers(s3), QStringList({QStringLiteral("MARCUS")}));
    // The id is made from the number that the walk assigned, so miscounting a blank heading would
    // change it as well.
    EXPECT_EQ(s3.id, sceneEntityId(kScript, 3, QStringLiteral("INT./EXT. CAR - DAY")));

    // The script-wide list also holds the speaker from before the first heading, who belongs to no
    // scene.
    EXPECT_EQ(names(e.characters),
              QStringList({QStringLiteral("PROLOGUE VOICE"), QStringLiteral("ANNA"), QStringLiteral("MARCUS")}));
    // Three scenes but two locations: the "INT./EXT." heading yields none.
    ASSERT_EQ(e.locations.size(), 2);
    EXPECT_EQ(e.locations[0].name, QStringLiteral("KITCHEN"));
    EXPECT_EQ(e.locations[1].name, QStringLiteral("PIER"));
    EXPECT_TRUE(e.props.isEmpty());
}

TEST(EntityWalk, ABlankHeadingIsNoSceneButEndsTheExcerptLookAhead)
{
    // The action after the blank heading must not become the excerpt of scene A, although no scene
    // starts between them.
    const ScriptEntities e = derive(doc({heading(QStringLiteral("INT. A - DAY")), heading(QStringLiteral(" ")),
                                         action(QStringLiteral("After the blank heading.")),
                                         heading(QStringLiteral("INT. B - DAY"))}));
    ASSERT_EQ(e.scenes.size(), 2);
    EXPECT_FALSE(e.scenes[0].excerpt.has_value());
    EXPECT_EQ(e.scenes[1].number, 2);
    // The blank heading takes neither a number nor a place in the document order, so scene B
    // directly follows A in both.
    EXPECT_EQ(e.scenes[1].documentOrder, 1);
}

TEST(EntityWalk, SameHeadingTwiceAndDeletingTheFirst)
{
    const QString title = QStringLiteral("INT. COFFEE SHOP - DAY");
    // Two equal headings give two scenes, told apart by number.
    const ScriptEntities both = derive(doc({heading(title), action(QStringLiteral("a")), heading(title)}));
    ASSERT_EQ(both.scenes.size(), 2);
    EXPECT_EQ(both.scenes[0].id, QStringLiteral("scene-2ada7a44-3ff"));
    EXPECT_EQ(both.scenes[1].id, QStringLiteral("scene-6f2bf853-5a6"));
    EXPECT_EQ(both.locations.size(), 1); // a location is listed once

    // With the first heading deleted, the remaining one becomes scene 1 and takes over the id the
    // deleted scene had. Scene ids therefore follow position among the scenes and do not stick to
    // a particular block.
    const ScriptEntities second = derive(doc({heading(title)}));
    ASSERT_EQ(second.scenes.size(), 1);
    EXPECT_EQ(second.scenes[0].id, QStringLiteral("scene-2ada7a44-3ff"));
}

TEST(EntityWalk, OutlinesShareDocumentOrderWithScenes)
{
    // Scenes and outlines draw on one counter: Act One 0, the kitchen 1, Sequence 2, the empty
    // outline 3, Deep 4, Plain 5, the pier 6. The blank heading between 3 and 4 leaves no gap.
    const ScriptEntities e = derive(doc({
        Block::makeOutline(1, QStringLiteral("# Act One")),
        heading(QStringLiteral("INT. KITCHEN - DAY")),
        Block::makeOutline(2, QStringLiteral("  ## Sequence  ")),
        Block::makeOutline(3, QString()),                      // empty outlines still count
        heading(QStringLiteral("   ")),                       // a blank heading takes no order
        Block::makeOutline(2, QStringLiteral("### # Deep")),   // only one prefix is taken off
        Block::makeOutline(1, QStringLiteral("Plain")),
        heading(QStringLiteral("EXT. PIER - NIGHT")),
    }));
    ASSERT_EQ(e.outlines.size(), 5);
    struct Expected {
        int level;
        const char* title;
        int order;
    };
    // The level comes from the block and not from the number of # signs: "### # Deep" was made
    // with level 2 and stays at 2.
    const Expected expected[] = {{1, "Act One", 0}, {2, "Sequence", 2}, {3, "", 3}, {2, "# Deep", 4}, {1, "Plain", 5}};
    for (int i = 0; i < 5; ++i) {
        const OutlineEntity& o = e.outlines[i];
        EXPECT_EQ(o.level, expected[i].level) << i;
        EXPECT_EQ(o.title, QString::fromUtf8(expected[i].title)) << i;
        EXPECT_EQ(o.documentOrder, expected[i].order) << i;
        // The title that goes into the id is the cleaned one, without the prefix and the outer
        // blanks.
        EXPECT_EQ(o.id, outlineEntityId(kScript, o.level, o.title, o.documentOrder)) << i;
        EXPECT_FALSE(o.color.has_value());
    }
    ASSERT_EQ(e.scenes.size(), 2);
    EXPECT_EQ(e.scenes[0].documentOrder, 1);
    EXPECT_EQ(e.scenes[1].documentOrder, 6);
    // Outlines do not affect scene numbers: the pier has order 6 but is the second scene.
    EXPECT_EQ(e.scenes[1].number, 2);
    EXPECT_EQ(e.outlines[0].id, QStringLiteral("outline-183444e0-952"));
}

TEST(EntityWalk, LegacyParagraphsReadAsActionAndOtherTypesAddNothing)
{
    // A legacy paragraph whose text is spread over several inline nodes, so the excerpt has to be
    // put together from them.
    Block withRuns = Block::makeParagraph();
    withRuns.children = {InlineNode::makeText(QStringLiteral("Rain")), InlineNode::makeLineBreak(),
                         InlineNode::makeTab(), InlineNode::makeComment(QStringLiteral("falls"), QStringLiteral("c1"))};
    // In the first scene the look-ahead must pass the blank paragraph and the page break to reach
    // the runs. In the second it must pass four element types that are not action before it finds
    // the legacy text.
    const ScriptEntities e = derive(doc({
        heading(QStringLiteral("INT. HALL - DAY")),
        Block::makeParagraph(QStringLiteral("   ")), // blank legacy paragraph: no entry
        Block::makePageBreak(),
        withRuns,
        heading(QStringLiteral("INT. ROOF - DAY")),
        el("transition", QStringLiteral("CUT TO:")),
        el("subheading", QStringLiteral("LATER")),
        el("mystery-type", QStringLiteral("JOHN")),
        el("parenthetical", QStringLiteral("(beat)")),
        Block::makeParagraph(QStringLiteral("Legacy text.")),
    }));
    ASSERT_EQ(e.scenes.size(), 2);
    // Line breaks add nothing; tabs and comment runs are part of the text.
    EXPECT_EQ(e.scenes[0].excerpt, QStringLiteral("Rain\tfalls"));
    EXPECT_EQ(e.scenes[1].excerpt, QStringLiteral("Legacy text."));
    // JOHN stands in an element of unknown type, so it must not be taken for a cue.
    EXPECT_TRUE(e.characters.isEmpty());
}

TEST(EntityWalk, LocationsKeepTheirCaseAndFirstAppearanceOrder)
{
    // Five headings give three locations: the car has none, the last KITCHEN repeats the first,
    // and Kitchen counts as a location of its own because names are compared with their case.
    const ScriptEntities e = derive(doc({
        heading(QStringLiteral("INT. KITCHEN - DAY")),
        heading(QStringLiteral("EXT. CITY STREET - NIGHT - LATER")),
        heading(QStringLiteral("INT./EXT. CAR - DAY")),
        heading(QStringLiteral("int. Kitchen - night")),
        heading(QStringLiteral("INT. KITCHEN - NIGHT")),
    }));
    QStringList got;
    for (const auto& l : e.locations)
        got << l.name;
    EXPECT_EQ(got, QStringList({QStringLiteral("KITCHEN"), QStringLiteral("CITY STREET"), QStringLiteral("Kitchen")}));
    // The same colour as for CITY STREET in the table above, here by way of a heading.
    EXPECT_EQ(e.locations[1].color, QStringLiteral("orange"));
    EXPECT_EQ(e.scenes.size(), 5);
}

TEST(EntityWalk, TheScriptIdSeedsEveryId)
{
    // Passed to calculateEntities directly, without serializing, to cover the overload that takes
    // a Document.
    const Document d = doc({heading(QStringLiteral("INT. KITCHEN - DAY")), cue(QStringLiteral("JOHN"))});
    const ScriptEntities a = calculateEntities(d, QStringLiteral("abc"));
    const ScriptEntities b = calculateEntities(d, QStringLiteral("xyz"));
    EXPECT_NE(a.scenes[0].id, b.scenes[0].id);
    EXPECT_NE(a.characters[0].id, b.characters[0].id);
    EXPECT_NE(a.locations[0].id, b.locations[0].id);
    // Colours depend on the name alone, so a character looks the same in each script although the
    // ids differ.
    EXPECT_EQ(a.characters[0].color, b.characters[0].color);
    // The same document, read from text or given directly, derives the same lists.
    EXPECT_EQ(calculateEntities(serializeDocument(d), QStringLiteral("abc")), a);
}

} // namespace
