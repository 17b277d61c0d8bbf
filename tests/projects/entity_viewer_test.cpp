/*
 * Tests the pages that show a script's scenes, characters and locations, or a project's scripts,
 * as cards. The fixture fills a database, the projects tree loads it, and the viewers draw from
 * the tree whatever the interface state has navigated to. A click goes the other way, from the
 * card through the loader to the active script and the current view. Work put on the scheduler
 * happens only when a test calls runDue, so checks on such work come after it.
 */
#include "editor/script_store.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/theme.h"
#include "projects/projects_store.h"
#include "projects/script_loader.h"
#include "projects/ui/card_grid.h"
#include "projects/ui/entity_viewer.h"
#include "projects/ui/project_viewer.h"
#include "state/ui_store.h"
#include "storage/record_services_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");

// The card views over a real database with the real interface state and loader.
class EntityViewerTest : public ::testing::Test, public RecordServicesFixture {
protected:
    void SetUp() override
    {
        // One project with four scripts and one with none. Only "s-one" has scenes, characters and
        // a location, so "s-bare" serves as the script that exists but is empty.
        putProject("p-film", "Film", true, USER);
        putProject("p-empty", "Empty Project", true, USER);
        putScript("s-one", "One", "p-film");
        putScript("s-bare", "Bare", "p-film");
        putScript("s-zed", "zed", "p-film");
        putScript("s-alpha", "Alpha", "p-film");
        // Names are added out of order and in mixed case, so a correct list can only come from
        // sorting and capitalising.
        putEntity(Collection::Characters, "c-z", "zoe", "s-one");
        putEntity(Collection::Characters, "c-a", "Adam", "s-one");
        putEntity(Collection::Characters, "c-m", "mark", "s-one");
        putEntity(Collection::Locations, "l-1", "old mill", "s-one");
        putScene("sc-0", "s-one", 0, {"c-z", "c-a"});
        putScene("sc-1", "s-one", 1, {"c-m"});
        putScene("sc-2", "s-one", 2);
        // The loader is built from the tree, so the tree cannot receive it when constructed; the
        // way back is joined here.
        tree.setScriptOpener([this](const QString& id) { loader.openScript(id); });
        // Comes after the records are written, since the tree is filled from what the database
        // holds at this moment.
        tree.loadProjectsFromDB(USER);
    }

    static QString childText(QWidget* card, const char* name)
    {
        // Elided and clamped labels may draw a shortened text, so their full text is read and the
        // result does not depend on the width of the card.
        if (auto* elided = card->findChild<ElidedLabel*>(QString::fromLatin1(name)))
            return elided->fullText();
        if (auto* clamped = dynamic_cast<ClampedLabel*>(card->findChild<QLabel*>(QString::fromLatin1(name))))
            return clamped->fullText();
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives a marker instead of an empty string, so a test can tell "no such
        // label" from "a label without text".
        return label ? label->text() : QStringLiteral("<none>");
    }

    static QStringList titles(const std::vector<QWidget*>& cards)
    {
        QStringList out;
        for (QWidget* c : cards)
            out << childText(c, "cardTitle");
        return out;
    }

    // The order of these members matters: each one is built from those above it, and destruction
    // runs the other way, so none outlives what it refers to.
    ScriptStore scriptStore;
    UIStore ui{{nullptr, [&] { return scriptStore.activeScriptId(); }, scheduler, scheduler}};
    ProjectsStore tree{{RecordServicesFixture::projects, scripts, scenes, characters, locations, props, trash},
                       scriptStore, ui};
    ScriptLoader loader{{*db, scripts, metadata, scenes, notes}, tree, scriptStore, ui, scheduler};
};

} // namespace

TEST_F(EntityViewerTest, EachKindShowsNoScriptThenEmptyThenItsCardsWithCounts)
{
    struct Case {
        EntityViewer::Kind kind;
        View view;
        const char* noScriptText;
        const char* emptyTitle;
        const char* emptyText;
        const char* emptyCount;
        const char* count;
        QStringList titles;
    };
    // The counts cover the plural for 0 and 3 and the singular for 1, as in "1 location".
    const Case cases[] = {
        {EntityViewer::Kind::Scenes, View::Scenes, "Select a script from the sidebar to view its scenes.", "No scenes yet",
         "Scenes will appear here once they are extracted from your script.", "0 scenes", "3 scenes",
         {"INT. ROOM SC-0", "INT. ROOM SC-1", "INT. ROOM SC-2"}},
        // Locale-aware and case-blind at the first level, shown capitalised.
        {EntityViewer::Kind::Characters, View::Characters, "Select a script from the sidebar to view its characters.",
         "No characters yet", "Characters will appear here once they are extracted from your script.", "0 characters",
         "3 characters", {"Adam", "Mark", "Zoe"}},
        {EntityViewer::Kind::Locations, View::Locations, "Select a script from the sidebar to view its locations.",
         "No locations yet", "Locations will appear here once they are extracted from your script.", "0 locations",
         "1 location", {"Old Mill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Each case needs its own interface state. The shared one would still hold the script of
        // the case before, and the view would not begin without a script.
        UIStore fresh{{nullptr, [&] { return scriptStore.activeScriptId(); }, scheduler, scheduler}};
        EntityViewer view(c.kind, tree, fresh, loader);
        view.resize(900, 500);
        EXPECT_EQ(view.state(), EntityViewer::State::NoScript);
        EXPECT_EQ(view.page()->messageTitle(), QStringLiteral("No script selected"));
        EXPECT_EQ(view.page()->messageText(), QString::fromLatin1(c.noScriptText));
        EXPECT_EQ(view.page()->countText(), QString()); // no header without a script

        // This script is in the tree but has no entries of any kind, so the page names it and
        // shows a count of 0, unlike the state without a script.
        fresh.navigateToEntityViewer(c.view, QStringLiteral("s-bare"));
        EXPECT_EQ(view.state(), EntityViewer::State::Empty);
        EXPECT_EQ(view.page()->messageTitle(), QString::fromLatin1(c.emptyTitle));
        EXPECT_EQ(view.page()->messageText(), QString::fromLatin1(c.emptyText));
        EXPECT_EQ(view.page()->subtitleText(), QStringLiteral("Bare"));
        EXPECT_EQ(view.page()->countText(), QString::fromLatin1(c.emptyCount));

        // The same view object is taken from one state to the next, which shows that it follows
        // the interface state without being built again.
        fresh.navigateToEntityViewer(c.view, QStringLiteral("s-one"));
        EXPECT_EQ(view.state(), EntityViewer::State::Cards);
        EXPECT_EQ(view.page()->subtitleText(), QStringLiteral("One"));
        EXPECT_EQ(view.page()->countText(), QString::fromLatin1(c.count));
        EXPECT_EQ(titles(view.cards()), c.titles);

        // A script that left the tree (deleted elsewhere) is the same as none.
        fresh.navigateToEntityViewer(c.view, QStringLiteral("s-gone"));
        EXPECT_EQ(view.state(), EntityViewer::State::NoScript);
    }
}

TEST_F(EntityViewerTest, SceneCardsGoByNumberWithUpperCaseHeadingsExcerptAndCharacterCount)
{
    const EntityNode zoe{"c-z", "zoe", "", ""};
    const EntityNode adam{"c-a", "Adam", "", ""};
    // Numbers out of document order (a moved scene not yet renumbered) still list by number.
    tree.replaceScriptLists("s-one",
                            {{"x-2", 0, 2, "ext. roof - night", "They run.", {zoe}},
                             {"x-1", 1, 1, "int. hall - day", "Rain on the window, on and on.", {zoe, adam}},
                             {"x-3", 2, 3, "int. cellar", "", {}}},
                            {zoe, adam}, {}, {});
    ui.navigateToEntityViewer(View::Scenes, QStringLiteral("s-one"));
    EntityViewer view(EntityViewer::Kind::Scenes, tree, ui, loader);
    view.resize(1000, 500);
    view.show(); // a hidden widget gets its resize events only when shown

    // The first entry given is numbered 2 and the second is numbered 1, so the hall comes before
    // the roof although the roof is earlier in the document.
    const std::vector<QWidget*> cards = view.cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(titles(cards), (QStringList{"INT. HALL - DAY", "EXT. ROOF - NIGHT", "INT. CELLAR"}));
    EXPECT_EQ(childText(cards[0], "sceneNumber"), QStringLiteral("1"));
    EXPECT_EQ(childText(cards[0], "cardExcerpt"), QStringLiteral("Rain on the window, on and on."));
    EXPECT_EQ(childText(cards[0], "cardCharacters"), QStringLiteral("2 chars"));
    EXPECT_EQ(childText(cards[1], "cardCharacters"), QStringLiteral("1 char"));
    // A scene without characters gets no count label at all, rather than "0 chars".
    EXPECT_EQ(childText(cards[2], "cardCharacters"), QStringLiteral("<none>"));
    // The number of columns follows the width: 1000 pixels give four, and the 300 at the end of
    // this test give one.
    EXPECT_EQ(view.page()->columnCount(), 4);

    // A new extraction replaces the cards in place.
    tree.replaceScriptLists("s-one", {{"x-9", 0, 1, "int. attic", "", {}}}, {}, {}, {});
    // The cards are asked for again, because the earlier vector points to widgets of the replaced
    // list.
    EXPECT_EQ(titles(view.cards()), (QStringList{"INT. ATTIC"}));
    EXPECT_EQ(view.page()->countText(), QStringLiteral("1 scene"));

    view.resize(300, 500);
    EXPECT_EQ(view.page()->columnCount(), 1);
}

TEST_F(EntityViewerTest, ClickingACardOpensTheScriptInTheEditor)
{
    for (const auto& [kind, viewName] : {std::pair{EntityViewer::Kind::Scenes, View::Scenes},
                                         std::pair{EntityViewer::Kind::Characters, View::Characters}}) {
        // Cleared in each round, otherwise the script opened by the scenes round would let the
        // characters round pass without a working click.
        scriptStore.setActiveScriptId(std::nullopt);
        ui.navigateToEntityViewer(viewName, QStringLiteral("s-one"));
        EntityViewer view(kind, tree, ui, loader);
        view.resize(900, 500);
        // Showing the view lays the cards out, so the click lands on a card with its real size and
        // place.
        view.show();
        ASSERT_FALSE(view.cards().empty());
        // Any card will do, since all of them belong to the same script; the point is near the
        // corner, away from the middle of the card.
        QTest::mouseClick(view.cards().back(), Qt::LeftButton, {}, QPoint(10, 10));
        // The opening is finished by work on the scheduler, so it has to run before the result is
        // checked.
        scheduler.runDue();
        EXPECT_EQ(scriptStore.activeScriptId(), QStringLiteral("s-one"));
        EXPECT_EQ(ui.state().currentView, View::Script);
    }
}

TEST_F(EntityViewerTest, ProjectViewListsScriptsByTitleAndOffersANewScriptWhenEmpty)
{
    ProjectViewer view(tree, ui, loader);
    view.resize(900, 500);
    EXPECT_EQ(view.state(), ProjectViewer::State::NoProject);
    EXPECT_EQ(view.page()->messageTitle(), QStringLiteral("No project selected"));
    EXPECT_EQ(view.page()->messageText(), QStringLiteral("Select a project from the sidebar to view its scripts."));

    ui.navigateToProject(QStringLiteral("p-film"));
    EXPECT_EQ(view.state(), ProjectViewer::State::Cards);
    EXPECT_EQ(view.page()->countText(), QStringLiteral("4 scripts"));
    const std::vector<QWidget*> cards = view.cards();
    // Script titles are shown as they were typed: "zed" keeps its small letter, while the names on
    // character cards are capitalised.
    EXPECT_EQ(titles(cards), (QStringList{"Alpha", "Bare", "One", "zed"}));
    // The third card is "One", the only script with scenes, of which the fixture wrote three.
    EXPECT_EQ(childText(cards[2], "cardScenes"), QStringLiteral("3 scenes"));
    EXPECT_EQ(childText(cards[0], "cardScenes"), QStringLiteral("<none>")); // no scenes, no count

    ui.navigateToProject(QStringLiteral("p-empty"));
    EXPECT_EQ(view.state(), ProjectViewer::State::Empty);
    EXPECT_EQ(view.page()->countText(), QStringLiteral("0 scripts"));
    // An empty project still has one card. It stands for the project itself and carries its title,
    // a short text and the button.
    ASSERT_EQ(view.cards().size(), 1u);
    QWidget* empty = view.cards().front();
    EXPECT_EQ(childText(empty, "cardTitle"), QStringLiteral("Empty Project"));
    EXPECT_EQ(childText(empty, "noScriptsText"), QStringLiteral("No scripts yet."));
    auto* button = empty->findChild<QPushButton*>("newScriptButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("New Script"));
    // The click only records the request in the interface state: the dialog is wanted, and the new
    // script belongs to this project.
    button->click();
    EXPECT_TRUE(ui.state().showNewScriptDialog);
    EXPECT_EQ(ui.state().newScriptTargetProjectId, QStringLiteral("p-empty"));

    // The first script makes the count singular and the card opens it.
    const QString created = tree.createScript(QStringLiteral("Pilot"), QStringLiteral("p-empty"));
    scheduler.runDue();
    // Cleared so that the id checked at the end can only have been set by the click on the card.
    scriptStore.setActiveScriptId(std::nullopt);
    // Goes back to the project page, whatever view creating the script has left current.
    ui.navigateToProject(QStringLiteral("p-empty"));
    EXPECT_EQ(view.page()->countText(), QStringLiteral("1 script"));
    ASSERT_EQ(view.cards().size(), 1u);
    view.show();
    QTest::mouseClick(view.cards().front(), Qt::LeftButton, {}, QPoint(10, 10));
    scheduler.runDue();
    EXPECT_EQ(scriptStore.activeScriptId(), created);
    EXPECT_EQ(ui.state().currentView, View::Script);
}

// Not a check: the scenes and characters views with data in both themes, for looking at by eye. Run
// with --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Gallery*'; the PNGs go to
// $LUMORA_GALLERY_DIR (default /tmp).
TEST_F(EntityViewerTest, DISABLED_Gallery)
{
    // The default applies only when the variable is not set; a variable that is set but empty is
    // used as it is.
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    const EntityNode zoe{"c-z", "zoe", "A lighthouse keeper who has not spoken to anyone in a year and likes it that way, "
                                       "until the storm brings a stranger to her door.", ""};
    const EntityNode adam{"c-a", "Adam", "The stranger.", ""};
    const EntityNode mark{"c-m", "mark", "", ""};
    std::vector<SceneNode> list;
    // The last heading is too long for a card on purpose, so the pictures show how it is cut.
    const char* headings[] = {"ext. lighthouse - night", "int. lamp room - continuous", "ext. shore - dawn",
                              "int. kitchen - morning", "ext. cliff path - day with a very long heading that will not fit"};
    // The entries vary so that one picture shows several layouts. The scene at index 3 has no
    // excerpt, odd indexes have one character and even ones have two. Numbers start at 1, one
    // above the index.
    for (int i = 0; i < 5; ++i)
        list.push_back({QStringLiteral("x-%1").arg(i), i, i + 1, QString::fromLatin1(headings[i]),
                        i == 3 ? QString() : QStringLiteral("Waves break against the rocks while the lamp turns above, "
                                                            "sweeping the dark water again and again."),
                        i % 2 ? std::vector<EntityNode>{zoe} : std::vector<EntityNode>{zoe, adam}});
    // Replaces the fixture's lists for this script in the tree, so the pictures show these longer
    // texts.
    tree.replaceScriptLists("s-one", list, {zoe, adam, mark}, {{"l-1", "lighthouse", "", ""}}, {});
    ui.navigateToEntityViewer(View::Scenes, QStringLiteral("s-one"));

    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        // The theme is set before the viewers of this round are built, so they are created with
        // its colours.
        Theme::apply(*qApp, choice);
        const QString name = choice == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const auto& [kind, file] : {std::pair{EntityViewer::Kind::Scenes, "scenes"},
                                         std::pair{EntityViewer::Kind::Characters, "characters"}}) {
            EntityViewer view(kind, tree, ui, loader);
            // Lets a plain widget paint the background that the stylesheet gives it, which the
            // saved picture needs because no parent is there to paint behind it.
            view.setAttribute(Qt::WA_StyledBackground);
            view.resize(900, 420);
            view.show();
            QApplication::processEvents(); // layouts settle before the picture; never done in the program
            view.grab().save(dir + QStringLiteral("/viewer-%1-%2.png").arg(QLatin1String(file), name));
        }
        ProjectViewer project(tree, ui, loader);
        ui.navigateToProject(QStringLiteral("p-film"));
        project.resize(900, 300);
        project.show();
        QApplication::processEvents();
        project.grab().save(dir + QStringLiteral("/viewer-project-%1.png").arg(name));
    }
    // The look belongs to the whole application and this fixture does not restore it, so it is put
    // back here for the tests that follow.
    Theme::apply(*qApp, ThemeChoice::Light);
    qApp->setStyleSheet(QString());
}
