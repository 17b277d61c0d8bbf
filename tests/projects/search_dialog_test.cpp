/*
 * Drives a SearchDialog with key presses and virtual time, and reads back its state, labels and
 * list rows. Typing starts a wait of 300 ms on the scheduler, after which the dialog passes a
 * query to the fixture's callback. The callback records the query in asked and answers it from the
 * real search service within the same call. A test therefore types, advances the scheduler and
 * then checks what is shown. The excerpt marking is tested on its own, and a disabled test saves
 * pictures of the dialog.
 */
#include "search_fixture.h"

#include "common/log.h"
#include "kit/ui/theme.h"
#include "projects/ui/search_dialog.h"

#include <QApplication>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo through the namespace of the argument's type. QString lives in the
// global namespace, so this has to stand outside lumora::test to be picked up. With it, failed
// comparisons show readable text.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace lumora::test {
namespace {

using State = SearchDialog::State;

// The dialog over a real search of a small library, answering at once as the program does on virtual time.
class SearchDialogTest : public ::testing::Test, public SearchFixture {
protected:
    // The library holds "lamp" four times: once in Alpha's action, twice in Beta's and once in the
    // note. The counts and row orders in the tests rest on this. The dialog is shown because the
    // children of a hidden window report themselves as not visible.
    SearchDialogTest()
    {
        script("script-a", "Alpha", {{"heading", "INT. TOWER - NIGHT"}, {"action", "The keeper lights the lamp."}});
        script("script-b", "Beta", {{"action", "A lamp swings. Another lamp."}});
        note("n1", "script-a", "Check the lamp colour");
        dialog.show();
    }

    // These three are declared before the dialog because its callbacks use them: they exist before
    // it is built and outlive it. User and active are read through functions, so a test can change
    // them after the dialog has been made.
    std::vector<SearchQuery> asked;
    QString active = QStringLiteral("script-b");
    QString user = GUEST_ID;
    SearchDialog dialog{{scheduler, [this] { return user; }, [this] { return active; },
                         [this](const SearchQuery& q, std::function<void(std::vector<SearchResult>)> done) {
                             asked.push_back(q);
                             done(service.search(q));
                         }}};

    void type(const QString& text) { QTest::keyClicks(dialog.field(), text); }
    void key(Qt::Key k) { QTest::keyClick(dialog.field(), k); }
    QLabel* label(const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name)); }
    // Collects the texts of one kind of label from top to bottom. Rows without a label of that
    // name are skipped, so the same helper reads either the group headers or the results.
    QStringList rowTexts(const char* labelName)
    {
        QStringList out;
        for (int i = 0; i < dialog.list()->count(); ++i) {
            if (QWidget* w = dialog.list()->itemWidget(dialog.list()->item(i)))
                if (auto* l = w->findChild<QLabel*>(QLatin1String(labelName)))
                    out.push_back(l->text());
        }
        return out;
    }
};

TEST_F(SearchDialogTest, OneCharacterShowsTheHintTwoSearch300msLater)
{
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowTitleHint);
    EXPECT_EQ(dialog.accessibleName(), "Search");
    EXPECT_EQ(dialog.accessibleDescription(), "Search across all your scripts");
    EXPECT_EQ(dialog.field()->placeholderText(), "Search...");
    type("l");
    // Far longer than the 300 ms wait, so it is the length of the text that holds the search back.
    scheduler.advance(1000);
    EXPECT_EQ(dialog.state(), State::Hint);
    EXPECT_EQ(label("searchHint")->text(), "Type at least 2 characters to search");
    EXPECT_TRUE(asked.empty());

    type("a");
    scheduler.advance(299);
    EXPECT_TRUE(asked.empty());
    // Typed 299 ms after the "a", this starts the wait afresh. By the next check 598 ms have
    // passed since the "a" and still nothing was asked.
    type("m");
    scheduler.advance(299);
    EXPECT_TRUE(asked.empty()) << "each change waits again";
    scheduler.advance(1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "lam");
    EXPECT_EQ(asked[0].limit, 30);
    EXPECT_EQ(asked[0].activeScriptId, "script-b");
    EXPECT_EQ(dialog.state(), State::Results);
    EXPECT_EQ(label("searchCount")->text(), "4 results");

    // Two deletions leave "l", which is below the two characters needed. The hint returns and the
    // results go at once, without advancing the time.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(dialog.state(), State::Hint);
    EXPECT_TRUE(dialog.results().empty());
    EXPECT_FALSE(label("searchCount")->isVisible());
}

TEST_F(SearchDialogTest, ResultsAreGroupedByScriptWithBadgesAndTheMatchMarked)
{
    type("lamp");
    scheduler.advance(300);
    // The open script's group first; the comment after its script's match.
    EXPECT_EQ(rowTexts("searchGroupTitle"), QStringList({"Beta", "Alpha"}));
    // Alpha's match is titled with the scene heading above it. Beta has no heading, so its two
    // matches get the general title.
    EXPECT_EQ(rowTexts("searchResultTitle"),
              QStringList({"Script Content", "Script Content", "INT. TOWER - NIGHT", "Comment"}));
    EXPECT_EQ(rowTexts("searchResultType"), QStringList({"Script", "Script", "Script", "Comment"}));
    // Row 1 is Beta's second result, yet the mark sits on the first "lamp", right after "A ".
    const QString excerpt = rowTexts("searchResultExcerpt").at(1);
    // The first occurrence in the excerpt is marked, and only that one.
    EXPECT_TRUE(excerpt.startsWith("A <span style=\"background-color:")) << excerpt.toStdString();
    EXPECT_EQ(excerpt.count("<span"), 1);
}

TEST_F(SearchDialogTest, KeysMoveThroughItemsAndEnterChoosesAndCloses)
{
    QSignalSpy chosen(&dialog, &SearchDialog::resultChosen);
    type("lamp");
    scheduler.advance(300);
    EXPECT_EQ(dialog.selectedIndex(), 0);
    // The selection stops at both ends instead of wrapping: Up at 0 stays at 0, and five more
    // Downs from 2 end at 3, the last of four results.
    key(Qt::Key_Up);
    EXPECT_EQ(dialog.selectedIndex(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down); // over the next group's header
    EXPECT_EQ(dialog.selectedIndex(), 2);
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(dialog.selectedIndex(), 3);
    key(Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    // The spy keeps its own copy of the argument, so the result can still be read after closing
    // has emptied the dialog's list.
    EXPECT_EQ(chosen[0][0].value<SearchResult>().id, "note-n1");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.field()->text().isEmpty()) << "closing clears the text";
    EXPECT_TRUE(dialog.results().empty());
}

TEST_F(SearchDialogTest, NoResultsSaysSoAndEscapeClosesAndClears)
{
    type("zebra");
    scheduler.advance(300);
    EXPECT_EQ(dialog.state(), State::NoResults);
    EXPECT_EQ(label("searchEmpty")->text(), "No results found for \"zebra\"");
    key(Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.field()->text().isEmpty());
    // Closing clears the text, and an empty field is back below the two characters, hence the
    // hint.
    EXPECT_EQ(dialog.state(), State::Hint);
}

TEST_F(SearchDialogTest, NothingRunsWithoutAUserAndALateAnswerIsDropped)
{
    // An empty user id stands for nobody being signed in. The full wait passes and the callback is
    // still not reached.
    user.clear();
    type("lamp");
    scheduler.advance(300);
    EXPECT_TRUE(asked.empty());

    // An answer that comes after the text changed again belongs to nobody.
    std::function<void(std::vector<SearchResult>)> late;
    // This dialog's callback just stores done, so the test decides when the answer arrives.
    SearchDialog slow({scheduler, [] { return GUEST_ID; }, [] { return QString(); },
                       [&](const SearchQuery&, std::function<void(std::vector<SearchResult>)> done) { late = done; }});
    slow.show();
    QTest::keyClicks(slow.field(), "lamp");
    scheduler.advance(300);
    EXPECT_EQ(slow.state(), State::Searching);
    // The text is now "lamps", so the answer to "lamp" that follows is out of date and its one
    // result must not be shown.
    QTest::keyClick(slow.field(), Qt::Key_S);
    late({SearchResult{"script-x-0", "script", "x", "X", "p", "P", "T", "lamp", "lamp", 0, {}}});
    EXPECT_TRUE(slow.results().empty());
}

TEST(SearchDialogExcerpt, MarksTheFirstOccurrenceIgnoringCaseAndEscapesTheRest)
{
    const QColor mark(254, 240, 138);
    // The text around the mark is HTML-escaped, the match keeps its own capital, and the second
    // "lamp" stays plain.
    EXPECT_EQ(SearchDialog::markedExcerpt("<b> Lamp lamp", "lamp", mark),
              "&lt;b&gt; <span style=\"background-color:rgba(254,240,138,1)\">Lamp</span> lamp");
    // Lowercasing can turn "İ" into two characters. The match starts at 3 here, but a position
    // taken from such a lowercased copy would be 5 and the mark would land too far right.
    EXPECT_EQ(SearchDialog::markedExcerpt("İİ lamp", "LAMP", mark),
              "İİ <span style=\"background-color:rgba(254,240,138,1)\">lamp</span>");
    EXPECT_EQ(SearchDialog::markedExcerpt("nothing", "lamp", mark), "nothing");
}

// Not a check: pictures of the dialog with results, without any and with the hint, in both themes, for
// looking at by eye. Run with --gtest_also_run_disabled_tests; the PNGs go to /tmp.
TEST_F(SearchDialogTest, DISABLED_Gallery)
{
    script("script-c", "A Very Long Script Title That Keeps Going Past The Edge Of The Dialog",
           {{"heading", "EXT. HARBOUR WALL - NIGHT"},
            {"action", "Waves break over the wall. The lamp of the lighthouse sweeps across the water, and for "
                       "a moment the whole harbour is lit like a stage before the dark comes back."}});
    // The layouts settle on posted events, as they would between two frames of the running program.
    const auto snap = [this](const QString& file) {
        QCoreApplication::sendPostedEvents();
        dialog.grab().save(file);
    };
    for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
        Theme::apply(*qApp, choice);
        const QString name = Theme::choiceText(choice);
        // On the second pass the field still holds the last query of the first theme, so it is
        // emptied to bring the hint back.
        dialog.field()->clear();
        snap(QStringLiteral("/tmp/search-hint-%1.png").arg(name));
        type("lamp");
        scheduler.advance(300);
        snap(QStringLiteral("/tmp/search-results-%1.png").arg(name));
        // Without this the new words would be added to "lamp" instead of replacing it.
        dialog.field()->clear();
        type("zebra crossing");
        scheduler.advance(300);
        snap(QStringLiteral("/tmp/search-empty-%1.png").arg(name));
    }
}

} // namespace
} // namespace lumora::test
