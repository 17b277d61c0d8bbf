/*
 * Checks the numbers and texts behind a timeline of scenes without creating a widget. Bar widths
 * follow from the characters in each scene and the zoom; offsets, centres, titles and dots are
 * then worked out from widths, so a change to the widths carries through to them. These are plain
 * functions, compared with exact values. The scene list is the one object with state: it keeps the
 * scenes it last built and decides by a key whether a new list replaces them.
 */
#include "analysis/timeline_model.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Ids and names count from 0, giving C0, C1 and so on, and the colours stay empty. The scene
// number is always 1.
TimelineScene sceneWith(int characters, const QString& title = QStringLiteral("INT. HALL - DAY"))
{
    TimelineScene s{QStringLiteral("s"), 1, title, {}};
    for (int i = 0; i < characters; ++i)
        s.characters.append(SceneCharacter{QString::number(i), QStringLiteral("C%1").arg(i), {}});
    return s;
}

TEST(TimelineModel, WidthsShareTheBudgetByWeightWithAMinimum)
{
    // The budget is 100 per scene times the zoom. In the first case 300 is shared as 50, 100 and
    // 150; the first is raised to the minimum of 60 and the others are not reduced, so the bars
    // take 310.
    const struct {
        const char* name;
        QList<int> characters;
        double zoom;
        QList<double> widths;
    } cases[] = {
        {"weights 1, 2 and 3", {0, 2, 4}, 1, {60, 100, 150}},
        {"equal weights at zoom 1", {1, 1, 1, 1}, 1, {100, 100, 100, 100}},
        {"equal weights at zoom 10", {0, 0, 0}, 10, {1000, 1000, 1000}},
        {"one scene", {7}, 2.5, {250}},
        {"no scenes", {}, 1, {}},
    };
    for (const auto& c : cases) {
        QList<TimelineScene> scenes;
        for (int n : c.characters)
            scenes.append(sceneWith(n));
        EXPECT_EQ(timelineBarWidths(scenes, c.zoom), c.widths) << c.name;
    }
}

TEST(TimelineModel, RowOffsetsAndCentres)
{
    // There is a gap of 4 between bars and none at the ends: 60 + 100 + 150 + 2 * 4 = 318. The
    // third bar starts at 60 + 4 + 100 + 4 = 168.
    const QList<double> widths = {60, 100, 150};
    EXPECT_EQ(timelineRowWidth(widths), 318);
    EXPECT_EQ(timelineRowWidth({}), 0);
    EXPECT_EQ(timelineBarOffsets(widths), (QList<double>{0, 64, 168}));
    EXPECT_EQ(timelineBarCentre(widths, 0), 30);
    EXPECT_EQ(timelineBarCentre(widths, 2), 168 + 75);
    // An index outside the row gives no value instead of a position.
    EXPECT_FALSE(timelineBarCentre(widths, 3));
    EXPECT_FALSE(timelineBarCentre(widths, -1));
}

TEST(TimelineModel, BarContentsByWidth)
{
    const QString title = QStringLiteral("INT. KITCHEN - DAY"); // 18 characters
    // The number appears from a width of 30. A title gets floor((width - 40) / 7) characters: at
    // 160 that is 17, one too few, and at 170 it is 18. The hover box is offered as long as the
    // title is not shown in full.
    const struct {
        double width;
        bool number;
        std::optional<QString> shown;
        bool hover;
    } cases[] = {
        {29, false, std::nullopt, true},
        {30, true, std::nullopt, true},
        {60, true, std::nullopt, true},
        {79.9, true, std::nullopt, true},
        {100, true, QStringLiteral("INT. KIT..."), true}, // floor(60 / 7) = 8 characters
        {160, true, QStringLiteral("INT. KITCHEN - DA..."), true}, // 17 of 18
        {170, true, title, false}, // 18 fit
        {1000, true, title, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timelineShowsNumber(c.width), c.number) << c.width;
        EXPECT_EQ(timelineBarTitle(title, c.width), c.shown) << c.width;
        EXPECT_EQ(timelineOffersHoverBox(title, c.width), c.hover) << c.width;
    }
}

TEST(TimelineModel, HoverLinesNameTheCharacters)
{
    // Without characters the third line is left out altogether, not shown empty.
    EXPECT_EQ(timelineHoverLines(sceneWith(0)), (QStringList{"Scene 1", "INT. HALL - DAY"}));
    EXPECT_EQ(timelineHoverLines(sceneWith(2)), (QStringList{"Scene 1", "INT. HALL - DAY", "Characters: C0, C1"}));
}

TEST(TimelineModel, DotsFitTheBar)
{
    // The cases fit one dot per 20 of width: 100 gives 5, so 7 characters show 5 dots and 2 more,
    // and 19 has room for none. Shown and more together make up the number of characters.
    const struct {
        int characters;
        double width;
        int shown;
        int more;
    } cases[] = {{7, 100, 5, 2}, {5, 100, 5, 0}, {3, 60, 3, 0}, {4, 60, 3, 1}, {0, 100, 0, 0}, {12, 1000, 12, 0}, {2, 19, 0, 2}};
    for (const auto& c : cases) {
        const TimelineDots dots = timelineDots(c.characters, c.width);
        EXPECT_EQ(dots.shown, c.shown) << c.characters << " in " << c.width;
        EXPECT_EQ(dots.more, c.more) << c.characters << " in " << c.width;
    }
}

TEST(TimelineModel, DotColours)
{
    // Without a usable colour of its own, a dot takes its colour from the sum of the name's
    // character codes, modulo 10. The empty name sums to 0 and gets the first colour, red.
    const struct {
        const char* name;
        const char* color;
        const char* dot;
    } cases[] = {
        {"Al", "", "yellow"},       // (65 + 108) mod 10 = 3
        {"Al", "teal", "teal"},     // a dot colour of its own
        {"Al", "amber", "yellow"},  // a palette colour the dots do not have
        {"", "", "red"},
        {"B", "", "indigo"},        // 66 mod 10 = 6
    };
    for (const auto& c : cases)
        EXPECT_EQ(timelineDotColor(QString::fromLatin1(c.name), QString::fromLatin1(c.color)), QString::fromLatin1(c.dot))
            << c.name;
    EXPECT_EQ(timelineDotLetter(QStringLiteral("léa")), QStringLiteral("L"));
    EXPECT_EQ(timelineDotLetter(QString()), QString());
}

TEST(TimelineModel, ZoomText)
{
    EXPECT_EQ(timelineZoomText(1), QStringLiteral("100%"));
    EXPECT_EQ(timelineZoomText(1.25), QStringLiteral("125%"));
    EXPECT_EQ(timelineZoomText(10), QStringLiteral("1000%"));
}

TEST(TimelineModel, SceneListIsRebuiltOnlyWhenItsKeyChanges)
{
    SceneEntity a;
    a.id = QStringLiteral("scene-a");
    a.number = 1;
    a.title = QStringLiteral("INT. HALL - DAY");
    a.characters = {SceneCharacter{QStringLiteral("c1"), QStringLiteral("ANNA"), QStringLiteral("red")}};
    // A copy of the first scene, so the two differ just in id, number and characters.
    SceneEntity b = a;
    b.id = QStringLiteral("scene-b");
    b.number = 2;
    b.characters.clear();
    // The last part of each entry is the number of characters, not their names or colours.
    EXPECT_EQ(TimelineSceneList::keyOf({a, b}), QStringLiteral("scene-a:1:INT. HALL - DAY:1|scene-b:2:INT. HALL - DAY:0"));

    TimelineSceneList list;
    EXPECT_TRUE(list.update({}));  // the first list is always built, even an empty one
    EXPECT_FALSE(list.update({}));
    EXPECT_TRUE(list.update({a, b}));
    ASSERT_EQ(list.scenes().size(), 2);
    EXPECT_EQ(list.scenes()[0].characters.front().name, QStringLiteral("ANNA"));

    SceneEntity excerptOnly = a;
    excerptOnly.excerpt = QStringLiteral("Rain.");
    excerptOnly.characters.front().color = QStringLiteral("blue"); // not part of the key either
    EXPECT_FALSE(list.update({excerptOnly, b}));
    // After an update that returns false the list still holds the scenes it built before, so the
    // old colour stays.
    EXPECT_EQ(list.scenes()[0].characters.front().color, QStringLiteral("red"));

    SceneEntity renamed = a;
    renamed.title = QStringLiteral("INT. HALL - NIGHT");
    EXPECT_TRUE(list.update({renamed, b}));
    SceneEntity moreCharacters = renamed;
    moreCharacters.characters.append(SceneCharacter{QStringLiteral("c2"), QStringLiteral("BEN"), {}});
    // One more character changes the count in the key from 1 to 2.
    EXPECT_TRUE(list.update({moreCharacters, b}));
    EXPECT_TRUE(list.update({b, moreCharacters})); // reordered
}

} // namespace
