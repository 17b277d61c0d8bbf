/*
 * Checks two things: the fixed palette, where a colour name is turned into bar, swatch, text,
 * tint, badge and chart colours, and the setter that gives a scene or an outline entry one of
 * those names. The fixture puts the same scene and outline into the in-memory store and into the
 * database, because a choice has to reach both. The store takes the colour at once, while the
 * record depends on a write that can fail, so the tests compare the two sides after a call.
 */
#include "editor/scene_colors.h"

#include "common/log.h"
#include "editor/scene_color_setter.h"
#include "editor/script_store.h"
#include "storage/record_services_fixture.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

TEST(SceneColors, SeventeenNamesWithTheirFallbacks)
{
    const QStringList& names = SceneColors::names();
    ASSERT_EQ(names.size(), 17);
    EXPECT_EQ(names.first(), QStringLiteral("neutral"));
    EXPECT_EQ(names.last(), QStringLiteral("rose"));
    // QColor equality compares the colour specification too, so an RGB colour that looks the same
    // would not match this HSL one. The hue is a fraction of the circle: 217 / 360 is about 0.603.
    EXPECT_EQ(SceneColors::bar(QStringLiteral("blue")), QColor::fromHslF(217 / 360.0f, 0.91f, 0.60f));

    const QString unknown = QStringLiteral("mauve");
    const QColor yellow = SceneColors::bar(QStringLiteral("yellow"));
    // The fallback depends on the use: bar, swatch, text and tint take yellow, a badge takes
    // neutral and a chart takes blue.
    EXPECT_EQ(SceneColors::bar(unknown), yellow);
    EXPECT_EQ(SceneColors::swatch(unknown), yellow);
    EXPECT_EQ(SceneColors::text(QString()), yellow);
    EXPECT_EQ(SceneColors::tint(unknown, true), SceneColors::tint(QStringLiteral("yellow"), true));
    EXPECT_EQ(SceneColors::badge(unknown, false).text, SceneColors::badge(QStringLiteral("neutral"), false).text);
    EXPECT_EQ(SceneColors::chartColor(unknown), SceneColors::chartColor(QStringLiteral("blue")));
    EXPECT_EQ(SceneColors::outlineBar(std::nullopt), SceneColors::bar(QStringLiteral("neutral")))
        << "an outline without a colour is neutral, not yellow";

    EXPECT_NE(SceneColors::swatch(QStringLiteral("red"), true), SceneColors::swatch(QStringLiteral("red")));
    // The tolerance absorbs the rounding of the alpha when QColor stores it as an integer.
    EXPECT_NEAR(SceneColors::tint(QStringLiteral("red"), true).alphaF(), 0.3, 0.01);
    EXPECT_NEAR(SceneColors::tint(QStringLiteral("red"), false).alphaF(), 0.5, 0.01);
    EXPECT_NEAR(SceneColors::badge(QStringLiteral("red"), false).border.alphaF(), 0.2, 0.01);
}

class SceneColorSetting : public ::testing::Test, protected test::RecordServicesFixture {
protected:
    ScriptStore store;
    // Members are initialised in declaration order, so the store has to stand above the setter
    // that is built from it.
    SceneColorSetter setter{store, scenes};
    LogCapture log;

    void SetUp() override
    {
        putScene(QStringLiteral("scene-1"), QStringLiteral("script-1"), 0);
        db->upsert(Collection::Outlines, Record{{"id", "outline-1"}, {"level", 1}, {"title", "Act One"},
                                                {"documentOrder", 1}, {"scriptId", "script-1"},
                                                {"syncStatus", "synced"}, {"localModifiedAt", 1}});
        SceneEntity scene;
        scene.id = QStringLiteral("scene-1");
        store.setScenes({scene});
        store.setOutlines({OutlineEntity{QStringLiteral("outline-1"), 1, QStringLiteral("Act One"), 1, std::nullopt}});
    }
};

TEST_F(SceneColorSetting, AColourReachesTheStoreAndTheRecordAndNoColourRemovesIt)
{
    EXPECT_TRUE(setter.setSceneColor(QStringLiteral("scene-1"), QStringLiteral("teal")));
    EXPECT_EQ(store.scenes().first().color, QStringLiteral("teal"));
    EXPECT_EQ(stringField(*stored(Collection::Scenes, "scene-1"), "color"), "teal");
    EXPECT_EQ(stringField(*stored(Collection::Scenes, "scene-1"), "syncStatus"), "pending");

    EXPECT_TRUE(setter.setOutlineColor(QStringLiteral("outline-1"), QStringLiteral("violet")));
    EXPECT_EQ(store.outlines().first().color, QStringLiteral("violet"));
    // The outline holds violet at this point, so the checks below see a real removal and not a
    // field that was never set.
    EXPECT_TRUE(setter.setOutlineColor(QStringLiteral("outline-1"), std::nullopt));
    EXPECT_EQ(store.outlines().first().color, std::nullopt);
    EXPECT_FALSE(stored(Collection::Outlines, "outline-1")->contains("color")) << "the field is removed";
}

TEST_F(SceneColorSetting, RefusedNamesAndFailedWrites)
{
    EXPECT_FALSE(setter.setSceneColor(QStringLiteral("scene-1"), QStringLiteral("mauve")));
    EXPECT_EQ(store.scenes().first().color, std::nullopt) << "a name outside the palette changes nothing";
    EXPECT_FALSE(stored(Collection::Scenes, "scene-1")->contains("color"));

    // Closing the database makes the following writes fail. It comes last because the checks above
    // still read the record.
    db->close();
    // False here reports the failed write, not a refused name: the store shows red afterwards,
    // whereas mauve left it unset.
    EXPECT_FALSE(setter.setSceneColor(QStringLiteral("scene-1"), QStringLiteral("red")));
    EXPECT_TRUE(log.contains(QStringLiteral("[SceneSidebar] Failed to save scene color:")));
    EXPECT_EQ(store.scenes().first().color, QStringLiteral("red")) << "the choice shows at once";
    EXPECT_FALSE(setter.setOutlineColor(QStringLiteral("outline-1"), QStringLiteral("red")));
    EXPECT_TRUE(log.contains(QStringLiteral("[SceneSidebar] Failed to save outline color:")));
}

} // namespace
