/*
 * Drives the statistics dialog and the feed behind it through a real ScriptStore and reads the
 * results back from the widgets. A test fills the store and then runs the ManualScheduler, because
 * a change in the store is not taken in at once. The script that is active when the dialog is
 * built is the exception: its figures are there without a scheduler run. When the feed calculates
 * in the background, the scheduler run only starts the work and the result arrives through the
 * event loop. Widgets are found by object name, so renaming one in the dialog breaks these tests.
 */
#include "analysis/ui/statistics_dialog.h"

#include "analysis/statistics_feed.h"
#include "analysis/ui/statistics_charts.h"
#include "common/scheduler.h"
#include "editor/document.h"
#include "editor/scene_colors.h"
#include "editor/script_store.h"
#include "kit/ui/elided_label.h"
#include "kit/ui/theme.h"

#include <QApplication>
#include <QBarSet>
#include <QDir>
#include <QChart>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

// Readable failure messages; internal linkage so no other test file can clash with it.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace lumora;

namespace {

Block el(const char* type, const QString& text) { return Block::makeElement(QString::fromLatin1(type), text); }

// Exactly n copies of the word with single spaces between them; n = 0 gives an empty string.
QString words(int n, const QString& word = QStringLiteral("w"))
{
    QStringList w;
    for (int i = 0; i < n; ++i)
        w << word;
    return w.join(QLatin1Char(' '));
}

QString documentText(const std::vector<Block>& blocks)
{
    Document d;
    d.blocks = blocks;
    return serializeDocument(d);
}

// The id is derived from the title, so scenes that must differ need different titles.
SceneEntity scene(const QString& title)
{
    SceneEntity s;
    s.id = QStringLiteral("scene-") + title;
    s.title = title;
    return s;
}

// The order of the members matters: they are destroyed from last to first, so the dialog goes
// before the store and the scheduler it was built with.
class StatisticsDialogTest : public ::testing::Test {
protected:
    // Scheduled work waits until a test calls runDue(), which lets a test look at the dialog
    // between a change and its effect.
    ManualScheduler scheduler{1'000'000};
    ScriptStore store;
    std::unique_ptr<StatisticsDialog> dialog;

    // The script is put into the store before the dialog is built, so the dialog starts with its
    // figures. A second call builds a new dialog and then destroys the old one, so widget pointers
    // taken earlier must not be used after it.
    void open(const std::vector<Block>& blocks)
    {
        store.setActiveScript(QStringLiteral("s1"), documentText(blocks), std::nullopt);
        dialog = std::make_unique<StatisticsDialog>(store, scheduler);
        dialog->show();
    }
    // Each tab is a scroll area with the page inside it. The cast is unchecked, so the index has
    // to be that of an existing tab, 0 to 2.
    QWidget* page(int tab) const { return static_cast<QScrollArea*>(dialog->tabs()->widget(tab))->widget(); }
    // Searches in two steps because child names such as "value" and "line" are used in several
    // cards: first the named block, then the label inside it. If either is missing, the result is
    // a marker such as "<no pagesCard>", so the failed comparison says what was not found.
    QString text(int tab, const QString& parentName, const QString& childName = QStringLiteral("value")) const
    {
        QWidget* parent = page(tab)->findChild<QWidget*>(parentName);
        if (!parent)
            return QStringLiteral("<no %1>").arg(parentName);
        auto* label = parent->findChild<QLabel*>(childName);
        // An elided label is asked for its full text, so the expected strings do not depend on the
        // width of the dialog. A missing label stays null through the cast and ends in the marker
        // below.
        if (auto* elided = qobject_cast<ElidedLabel*>(label))
            return elided->fullText();
        return label ? label->text() : QStringLiteral("<no %1>").arg(childName);
    }
    // Turns each row into "name|figure", so one string comparison covers both labels; the rows
    // keep the order in which they are found, which the tests read as the ranking.
    QStringList rankedRows(int tab) const
    {
        QStringList rows;
        for (QWidget* row : page(tab)->findChildren<QWidget*>(QStringLiteral("rankedRow")))
            rows << static_cast<ElidedLabel*>(row->findChild<QLabel*>(QStringLiteral("name")))->fullText() + QLatin1Char('|')
                        + row->findChild<QLabel*>(QStringLiteral("figure"))->text();
        return rows;
    }
    // An empty string means that the page has no such label, so it shows data.
    QString emptyState(int tab) const
    {
        auto* label = page(tab)->findChild<QLabel*>(QStringLiteral("emptyState"));
        return label ? label->text() : QString();
    }
};

TEST_F(StatisticsDialogTest, OverviewShowsTheFiguresInCardsAndRows)
{
    // The text has 14,000 + 1,251 + 10 = 15,261 words. The dialogue belongs to the first scene,
    // which makes 15,251 words there against 10 in the second.
    open({el("heading", QStringLiteral("INT. HALL - DAY")), el("action", words(14000)), el("character", QStringLiteral("ANNA")),
          el("dialogue", words(1251)), el("heading", QStringLiteral("EXT. ROAD - NIGHT")), el("action", words(10))});
    store.setScenes({scene(QStringLiteral("INT. HALL - DAY")), scene(QStringLiteral("EXT. ROAD - NIGHT"))});
    store.setCharacters({CharacterEntity{QStringLiteral("c1"), QStringLiteral("ANNA"), {}, QStringLiteral("red")}});
    // The two lists were set after the dialog was built, so the cards take them in only with this
    // run.
    scheduler.runDue();

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Statistics"));
    ASSERT_EQ(dialog->tabs()->count(), 3);
    EXPECT_EQ(dialog->tabs()->currentIndex(), 0);
    EXPECT_EQ(dialog->tabs()->tabText(0), QStringLiteral("Overview"));
    EXPECT_EQ(dialog->tabs()->tabText(2), QStringLiteral("Locations"));

    // 15,261 words: 62 pages, 1h 2m.
    EXPECT_EQ(text(0, "pagesCard"), QStringLiteral("62"));
    EXPECT_EQ(text(0, "pagesCard", "line"), QStringLiteral("15,261 Words"));
    EXPECT_EQ(text(0, "runtimeCard"), QStringLiteral("1h 2m"));
    EXPECT_EQ(text(0, "runtimeCard", "line"), QStringLiteral("estimated"));
    EXPECT_EQ(text(0, "scenesCard"), QStringLiteral("2"));
    // 15,261 / 2 = 7,630.5, and the half is rounded up.
    EXPECT_EQ(text(0, "scenesCard", "line"), QStringLiteral("~7,631 Words avg"));
    EXPECT_EQ(text(0, "charactersCard"), QStringLiteral("1"));

    // 1,251 / 15,261 = 8.2 percent, and 14,010 / 15,261 = 91.8 percent.
    EXPECT_EQ(text(0, "dialogueShare"), QStringLiteral("8%"));
    EXPECT_EQ(text(0, "actionShare"), QStringLiteral("92%"));
    EXPECT_EQ(page(0)->findChild<QLabel*>(QStringLiteral("dialogueWords"))->text(), QStringLiteral("Dialogue: 1,251 Words"));
    EXPECT_EQ(page(0)->findChild<QLabel*>(QStringLiteral("actionWords"))->text(), QStringLiteral("Action: 14,010 Words"));
    const auto* ring = page(0)->findChild<StatisticsRingChart*>();
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->segments().size(), 2);
    // A segment carries the word count itself, not the rounded percentage.
    EXPECT_EQ(ring->segments()[0], std::pair(1251.0, statisticsDialogueColor()));
    EXPECT_EQ(ring->size(), QSize(120, 120));

    EXPECT_EQ(text(0, "breakdown-action", "count"), QStringLiteral("2 blocks (92%)"));
    // The two headings hold 8 words, about 0.05 percent of 15,261. That rounds to 0, yet the row
    // is still shown.
    EXPECT_EQ(text(0, "breakdown-heading", "count"), QStringLiteral("2 blocks (0%)"));
    // The row is named after the element type, while its second label shows the display name.
    // Index 1 depends on the order of the labels within the row.
    EXPECT_EQ(page(0)->findChild<QWidget*>(QStringLiteral("breakdown-character"))->findChildren<QLabel*>()[1]->text(),
              QStringLiteral("Character Cues"));
    EXPECT_EQ(text(0, "longestScene", "title"), QStringLiteral("INT. HALL - DAY"));
    EXPECT_EQ(text(0, "longestScene", "words"), QStringLiteral("15,251 Words"));
    EXPECT_EQ(text(0, "shortestScene", "words"), QStringLiteral("10 Words"));
}

TEST_F(StatisticsDialogTest, EmptyScriptShowsItsEmptyStates)
{
    open({});
    // open({}) has stored a serialised document without blocks; this replaces it with no text at
    // all.
    store.setEditorContent(QString());
    // ANNA is counted on the overview card but has no dialogue, so the character tab shows its
    // message instead of a row with 0 words.
    store.setCharacters({CharacterEntity{QStringLiteral("c1"), QStringLiteral("ANNA"), {}, {}}});
    scheduler.runDue();
    EXPECT_EQ(text(0, "pagesCard"), QStringLiteral("0"));
    EXPECT_EQ(text(0, "runtimeCard"), QStringLiteral("0 min"));
    EXPECT_EQ(text(0, "charactersCard"), QStringLiteral("1"));
    EXPECT_EQ(emptyState(0), QStringLiteral("No content data"));
    EXPECT_FALSE(page(0)->findChild<QWidget*>(QStringLiteral("longestScene")));
    EXPECT_EQ(page(0)->findChild<StatisticsRingChart*>()->segments().size(), 1); // the grey ring
    EXPECT_EQ(emptyState(1), QStringLiteral("No character dialogue data available"));
    EXPECT_TRUE(rankedRows(1).isEmpty());
    EXPECT_EQ(emptyState(2), QStringLiteral("No location data available"));
}

TEST_F(StatisticsDialogTest, CharacterAndLocationChartsCutNamesAndColourBars)
{
    std::vector<Block> blocks = {el("heading", QStringLiteral("EXT. PARK - DAY")), el("heading", QStringLiteral("EXT. PARKING LOT - NIGHT"))};
    QList<CharacterEntity> characters;
    QList<LocationEntity> locations;
    // The speakers get 100, 99 and so on down to 91 words, 955 in all, so rank and index agree and
    // bar i belongs to character i.
    for (int i = 0; i < 10; ++i) {
        const QString name = i == 0 ? QStringLiteral("MAXIMILIAN THE THIRD") : QStringLiteral("C%1").arg(i);
        characters.append(CharacterEntity{QStringLiteral("c%1").arg(i), name, {}, i == 1 ? QStringLiteral("amber") : QString()});
        // The suffix has to be stripped from the cue, or the words would not be credited to the
        // character.
        blocks.push_back(el("character", name + QStringLiteral(" (V.O.)")));
        blocks.push_back(el("dialogue", words(100 - i)));
        // Only "park" occurs in the scene titles. The other nine tie at 0 scenes and keep their
        // list order, which puts the location with the unknown colour name at bars()[2].
        locations.append(LocationEntity{QStringLiteral("l%1").arg(i), i == 0 ? QStringLiteral("park") : QStringLiteral("LOCATION NUMBER %1").arg(i),
                                        {}, i == 2 ? QStringLiteral("no-such-colour") : QString()});
    }
    open(blocks);
    store.setScenes({scene(QStringLiteral("EXT. PARK - DAY")), scene(QStringLiteral("EXT. PARKING LOT - NIGHT"))});
    store.setCharacters(characters);
    store.setLocations(locations);
    scheduler.runDue();

    auto* dialogueChart = page(1)->findChild<StatisticsBarChart*>(QStringLiteral("dialogueChart"));
    ASSERT_TRUE(dialogueChart);
    // The charts stop earlier than the ranked rows: 8 bars for ten characters, and 6 for ten
    // locations further down.
    ASSERT_EQ(dialogueChart->bars().size(), 8);
    const StatisticsBarChart::Bar& first = dialogueChart->bars()[0];
    // Cut after 12 characters here, while the location chart keeps 15, as in "LOCATION NUMBER...".
    // The hover text has the full name.
    EXPECT_EQ(first.label, QStringLiteral("MAXIMILIAN T..."));
    EXPECT_EQ(first.value, 100);
    EXPECT_EQ(first.hoverText, QStringLiteral("MAXIMILIAN THE THIRD\n100 Words\n1 dialogue blocks"));
    // A character without a colour gets the chart colour of its position; a colour of its own,
    // like amber on the next bar, takes precedence.
    EXPECT_EQ(first.color, statisticsChartColor(0));
    EXPECT_EQ(dialogueChart->bars()[1].color, SceneColors::chartColor(QStringLiteral("amber")));
    EXPECT_EQ(dialogueChart->bars()[2].color, statisticsChartColor(2));
    // Hovering a bar shows its box.
    auto* series = static_cast<QHorizontalStackedBarSeries*>(dialogueChart->chart()->series().front());
    // Emitting the signal by hand stands in for a mouse move. The second bar set answers with the
    // text of the second bar, so the sets have to be added in the order of the bars.
    Q_EMIT series->barSets()[1]->hovered(true, 6);
    EXPECT_EQ(dialogueChart->hoverText(), dialogueChart->bars()[1].hoverText);
    Q_EMIT series->barSets()[1]->hovered(false, 6);
    EXPECT_TRUE(dialogueChart->hoverText().isEmpty());

    const QStringList rows = rankedRows(1);
    ASSERT_EQ(rows.size(), 10);
    // 100 of 955 dialogue words is 10.47 percent.
    EXPECT_EQ(rows[0], QStringLiteral("MAXIMILIAN THE THIRD|100 Words (10%)"));

    auto* locationChart = page(2)->findChild<StatisticsBarChart*>(QStringLiteral("locationChart"));
    ASSERT_TRUE(locationChart);
    ASSERT_EQ(locationChart->bars().size(), 6);
    EXPECT_EQ(locationChart->bars()[0].label, QStringLiteral("park"));
    EXPECT_EQ(locationChart->bars()[0].value, 2);
    EXPECT_EQ(locationChart->bars()[0].hoverText, QStringLiteral("park\n2 scenes"));
    EXPECT_EQ(locationChart->bars()[1].label, QStringLiteral("LOCATION NUMBER..."));
    EXPECT_EQ(locationChart->bars()[2].color, SceneColors::chartColor(QStringLiteral("blue"))); // unknown colour name
    // Both titles contain the name, EXT. PARKING LOT included, so it has 2 of 2 scenes.
    EXPECT_EQ(rankedRows(2)[0], QStringLiteral("park|2 scenes (100%)"));
    EXPECT_EQ(rankedRows(2)[1], QStringLiteral("LOCATION NUMBER 1|0 scenes (0%)"));
}

TEST_F(StatisticsDialogTest, FollowsTheScriptOnceTheListsAreDerived)
{
    open({el("action", words(10))});
    // Read without a scheduler run: the figures were ready when the dialog was built.
    EXPECT_EQ(text(0, "pagesCard", "line"), QStringLiteral("10 Words"));
    dialog->tabs()->setCurrentIndex(1);
    // Attached after the dialog is open, so the first computation is not in the count.
    QSignalSpy changed(&dialog->feed(), &StatisticsFeed::statisticsChanged);

    // A written text whose lists are being derived: nothing until they are in, then one computation.
    store.setIsCalculatingEntities(true);
    store.setEditorContent(documentText({el("action", words(300))}));
    scheduler.runDue();
    EXPECT_EQ(changed.count(), 0);
    store.setScenes({scene(QStringLiteral("A"))});
    store.setCharacters({});
    store.setLocations({});
    store.setIsCalculatingEntities(false);
    scheduler.runDue();
    EXPECT_EQ(changed.count(), 1);
    // 300 words need a second page, so the new text has arrived together with the lists.
    EXPECT_EQ(text(0, "pagesCard"), QStringLiteral("2"));
    EXPECT_EQ(text(0, "scenesCard"), QStringLiteral("1"));
    EXPECT_EQ(dialog->tabs()->currentIndex(), 1); // the tab stays

    // Lists changing on their own (a colour, a rename elsewhere) are taken in the next turn, together.
    store.setLocations({LocationEntity{QStringLiteral("l1"), QStringLiteral("A"), {}, {}}});
    store.setCharacters({CharacterEntity{QStringLiteral("c1"), QStringLiteral("ANNA"), {}, {}}});
    // Still 1, because the setters only schedule the work; the run below takes both changes with
    // one signal.
    EXPECT_EQ(changed.count(), 1);
    scheduler.runDue();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(text(0, "charactersCard"), QStringLiteral("1"));

    // Closing the script leaves nothing to count.
    store.setActiveScript(std::nullopt, std::nullopt, std::nullopt);
    scheduler.runDue();
    EXPECT_EQ(text(0, "pagesCard"), QStringLiteral("0"));
}

TEST(StatisticsFeed, BackgroundComputationDeliversOnTheInterfaceThread)
{
    ManualScheduler scheduler;
    ScriptStore store;
    store.setActiveScript(QStringLiteral("s1"), documentText({el("dialogue", words(5))}), std::nullopt);
    // Declared after the store and the scheduler, so it is destroyed before them.
    StatisticsFeed feed(store, scheduler);
    // Switched on after construction, so the first figures are already there and can be read
    // without waiting.
    feed.calculateInBackground(true);
    EXPECT_EQ(feed.statistics().totalWords, 5);
    QSignalSpy changed(&feed, &StatisticsFeed::statisticsChanged);
    store.setEditorContent(documentText({el("dialogue", words(7))}));
    scheduler.runDue();
    // The result is delivered through the event loop, which runs inside wait() below, so the feed
    // is still pending here however quickly the work is done. wait() gives up after 5 seconds and
    // then returns false.
    EXPECT_TRUE(feed.isPending());
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(feed.statistics().totalWords, 7);
    EXPECT_FALSE(feed.isPending());

    // A change while a computation runs: its stale result is dropped and the new one follows.
    store.setEditorContent(documentText({el("dialogue", words(8))}));
    scheduler.runDue();
    store.setEditorContent(documentText({el("dialogue", words(9))}));
    scheduler.runDue();
    // Only the figures of the newest text arrive.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(feed.statistics().totalWords, 9);
    // One signal for 7 words and one for 9. If the result for 8 had been delivered too, wait()
    // would have returned on it and the total above would read 8.
    EXPECT_EQ(changed.count(), 2);
}

// Screenshots for looking at by hand: QT_QPA_PLATFORM=offscreen analysis_tests
// --gtest_also_run_disabled_tests --gtest_filter='*Gallery*' writes them to /tmp/lumora-statistics.
TEST_F(StatisticsDialogTest, DISABLED_Gallery)
{
    // Saving a picture does not create missing folders, so the folder has to exist first.
    QDir().mkpath(QStringLiteral("/tmp/lumora-statistics"));
    const QStringList names = {"ANNA", "BARTHOLOMEW THE SECOND", "CLEO", "DMITRI", "EVE", "FINN", "GUS", "HAL", "IRIS"};
    const QStringList places = {"KITCHEN", "PARK", "PARKING LOT OF THE OLD CINEMA", "ROOF", "CAR", "HARBOUR", "OFFICE"};
    std::vector<Block> blocks;
    QList<SceneEntity> scenes;
    for (int i = 0; i < 40; ++i) {
        const QString title = QStringLiteral("INT. %1 - DAY").arg(places[i % places.size()]);
        blocks.push_back(el("heading", title));
        // The places repeat every seven scenes, so the running number keeps the ids distinct. The
        // location name is still part of the title and is matched as before.
        scenes.append(scene(title + QString::number(i)));
        blocks.push_back(el("action", words(20 + i * 3)));
        // The three speakers of a scene are two names apart and so differ. Lengths run from 10 to
        // 39 words: c = 0 gives 10 in each scene, and i = 29 with c = 1 gives 10 + 29 = 39.
        for (int c = 0; c < 3; ++c) {
            blocks.push_back(el("character", names[(i + c * 2) % names.size()]));
            blocks.push_back(el("dialogue", words(10 + (i * c) % 30)));
        }
    }
    open(blocks);
    QList<CharacterEntity> characters;
    // Every third character has no colour, so bars with their own colour and bars coloured by
    // position both appear. The highest palette index is 8 here and 6 + 3 = 9 for the locations,
    // so the palette needs at least ten names.
    for (qsizetype i = 0; i < names.size(); ++i)
        characters.append(CharacterEntity{QString::number(i), names[i], {}, i % 3 == 0 ? QString() : SceneColors::names()[i]});
    QList<LocationEntity> locations;
    // PARK is also part of PARKING LOT OF THE OLD CINEMA, so it is credited with the scenes of
    // both places, 6 + 6 = 12.
    for (qsizetype i = 0; i < places.size(); ++i)
        locations.append(LocationEntity{QString::number(i), places[i], {}, i % 2 ? QString() : SceneColors::names()[i + 3]});
    store.setScenes(scenes);
    store.setCharacters(characters);
    store.setLocations(locations);
    scheduler.runDue();
    dialog->resize(640, 900);
    for (ThemeChoice theme : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, theme);
        const QString name = theme == ThemeChoice::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (int tab = 0; tab < 3; ++tab) {
            dialog->tabs()->setCurrentIndex(tab);
            dialog->grab().save(QStringLiteral("/tmp/lumora-statistics/tab%1-%2.png").arg(tab).arg(name));
        }
    }
    // The dark theme of the last pass is still applied, which is why the files below have "dark"
    // in their names.
    open({});
    dialog->resize(640, 700);
    for (int tab = 0; tab < 3; ++tab) {
        dialog->tabs()->setCurrentIndex(tab);
        dialog->grab().save(QStringLiteral("/tmp/lumora-statistics/empty-tab%1-dark.png").arg(tab));
    }
    // The theme belongs to the application object, which outlives this test, so tests that run
    // later get the light one.
    Theme::apply(*qApp, ThemeChoice::Light);
}

} // namespace
