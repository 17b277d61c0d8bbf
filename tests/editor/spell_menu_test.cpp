/*
 * Runs the spelling check through a real editor widget: the wavy underline is looked for in
 * grabbed pixels, the context menu is opened over a word, and keys are typed while the checker
 * works. Checking happens on a worker, so a test first waits until the marks are idle and only
 * then looks at them. The manual scheduler drives the editor session, while the checker runs in
 * real time and needs the event loop. The last test holds the worker on purpose, to show that
 * typing does not depend on it.
 */
#include "editor/ui/script_editor.h"
#include "editor/ui/spell_menu.h"

#include "common/scheduler.h"
#include "editor/editor_session.h"
#include "editor/script_store.h"
#include "editor/spell_marks.h"
#include "editor/spell_service.h"
#include "kit/local_settings.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "support/null_script_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace lumora;

namespace {

QString actionDoc(const QString& text)
{
    // The text goes into the JSON as it is, so it must not contain quotes or backslashes.
    return QStringLiteral(
               R"({"root":{"children":[{"children":[{"detail":0,"format":0,"mode":"normal","style":"","text":"%1","type":"text","version":1}],"direction":"ltr","format":"","indent":0,"type":"script-paragraph","version":1,"scriptType":"action"}],"direction":"ltr","format":"","indent":0,"type":"root","version":1}})")
        .arg(text);
}

class SpellingEditor : public ::testing::Test {
protected:
    QTemporaryDir home;
    LocalSettings settings{home.path()};
    // The options are built by a lambda called on the spot, as members are initialized in place.
    // The fixed interface language keeps the result independent of the machine's own language.
    SpellService spelling{settings, [] {
                              SpellService::Options o;
                              o.interfaceLanguage = [] { return QStringLiteral("en"); };
                              return o;
                          }()};
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    // Declared last and so destroyed first, while the session and the spelling service it was
    // given still exist.
    ScriptEditor editor;

    void open(const QString& text)
    {
        editor.setSpellService(&spelling);
        store.setActiveScript(QStringLiteral("script-t"), actionDoc(text), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor.attachSession(session.get());
        editor.resize(900, 500);
        editor.show();
        // Lets the session's scheduled loading run; after that waitIdle() waits for the check of
        // the loaded text.
        scheduler.advance(100);
        waitIdle();
    }

    void waitIdle()
    {
        SpellMarks* marks = editor.spellMarks();
        ASSERT_TRUE(marks);
        // Must be asked first: if the check is already over, no further signal comes and the wait
        // would run into its 20 s limit. A failed ASSERT leaves only this helper, not the test
        // that called it.
        if (!marks->isIdle()) {
            QSignalSpy idle(marks, &SpellMarks::idle);
            ASSERT_TRUE(idle.wait(20000));
        }
    }

    // The viewport point over the middle of the word starting at offset in the first block.
    QPoint over(int offset)
    {
        QTextCursor c(editor.document()->firstBlock());
        // One character into the word, so that the point falls inside it and not on the border
        // with the space before it.
        c.setPosition(c.block().position() + offset + 1);
        return editor.cursorRect(c).center();
    }

    // Reddish pixels in the band under the characters [from, to) of the first block.
    int wavePixels(int from, int to)
    {
        // The grab is in device pixels while cursor rectangles are in logical ones, hence the
        // factor ratio below.
        const QImage image = editor.viewport()->grab().toImage();
        QTextCursor a(editor.document()->firstBlock()), b(editor.document()->firstBlock());
        a.setPosition(a.block().position() + from);
        b.setPosition(b.block().position() + to);
        const QRect ra = editor.cursorRect(a), rb = editor.cursorRect(b);
        const qreal ratio = image.devicePixelRatio();
        int count = 0;
        // The band runs from the middle of the line to 6 pixels below it, and one pixel is left
        // out on both sides so that a neighbour's underline is not counted.
        for (int y = int(ra.center().y() * ratio); y < int((ra.bottom() + 6) * ratio) && y < image.height(); ++y)
            for (int x = int((ra.left() + 1) * ratio); x < int((rb.left() - 1) * ratio); ++x) {
                const QColor p = image.pixelColor(x, y);
                count += p.red() > 150 && p.green() < 120 && p.blue() < 120;
            }
        return count;
    }
};

TEST_F(SpellingEditor, AMisspeltWordIsUnderlinedAndACorrectOneIsNot)
{
    open(QStringLiteral("She walkd home."));
    // In "She walkd home." the offsets 4 to 9 hold "walkd" and 10 to 14 hold "home"; the end is
    // exclusive.
    EXPECT_GT(wavePixels(4, 9), 5);   // walkd
    EXPECT_EQ(wavePixels(10, 14), 0); // home
    spelling.setEnabled(false);
    EXPECT_EQ(wavePixels(4, 9), 0);
}

TEST_F(SpellingEditor, TheMenuOnAFlaggedWordOffersSuggestionsThatReplaceItAsOneUndoStep)
{
    open(QStringLiteral("She walkd home."));
    std::unique_ptr<QMenu> menu(editor.createContextMenu(over(4)));
    const QList<QAction*> actions = menu->actions();
    // Suggestions are told apart by object name, since their texts depend on the dictionary.
    QList<QAction*> suggestions;
    for (QAction* a : actions)
        if (a->objectName() == spell_menu::SUGGESTION_NAME)
            suggestions << a;
    ASSERT_FALSE(suggestions.isEmpty());
    EXPECT_LE(suggestions.size(), 5);
    EXPECT_EQ(actions.first(), suggestions.first());
    QAction* add = menu->findChild<QAction*>(spell_menu::ADD_NAME);
    QAction* ignore = menu->findChild<QAction*>(spell_menu::IGNORE_NAME);
    ASSERT_TRUE(add && ignore);
    EXPECT_EQ(add->text(), "Add to Dictionary");
    EXPECT_EQ(ignore->text(), "Ignore in This Script");
    // The standard entries follow.
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](QAction* a) { return a->objectName() == "edit-undo"; }));

    QAction* walked = nullptr;
    for (QAction* a : suggestions)
        if (a->text() == "walked")
            walked = a;
    ASSERT_TRUE(walked);
    walked->trigger();
    EXPECT_EQ(editor.document()->firstBlock().text(), "She walked home.");
    waitIdle();
    // Offset 5 lies in the replaced word, which starts at 4; the new word must carry no mark once
    // it has been checked.
    EXPECT_FALSE(editor.spellMarks()->markAt(editor.document()->firstBlock().position() + 5));
    // A single undo has to bring the old word back whole. If removing and inserting were separate
    // steps, the text would be left half changed.
    session->document().undo();
    EXPECT_EQ(editor.document()->firstBlock().text(), "She walkd home.");
}

TEST_F(SpellingEditor, NoMenuEntriesOffACorrectWordAndNoSuggestionsWhenReadOnly)
{
    open(QStringLiteral("She walkd home."));
    // over(11) points at offset 12, inside "home".
    std::unique_ptr<QMenu> plain(editor.createContextMenu(over(11)));
    EXPECT_FALSE(plain->findChild<QAction*>(spell_menu::ADD_NAME));

    editor.setReadOnly(true);
    std::unique_ptr<QMenu> readOnly(editor.createContextMenu(over(4)));
    for (QAction* a : readOnly->actions())
        EXPECT_NE(a->objectName(), spell_menu::SUGGESTION_NAME);
    ASSERT_TRUE(readOnly->findChild<QAction*>(spell_menu::IGNORE_NAME));
    // Ignoring a word changes no text, so it stays possible in a read-only editor and clears the
    // mark at once.
    readOnly->findChild<QAction*>(spell_menu::IGNORE_NAME)->trigger();
    EXPECT_FALSE(editor.spellMarks()->markAt(editor.document()->firstBlock().position() + 5));
    EXPECT_EQ(editor.document()->firstBlock().text(), "She walkd home.");
}

// The word being typed is not flagged until it is done: a space, and it is.
TEST_F(SpellingEditor, TheWordUnderTheCaretIsFlaggedOnlyOnceItIsFinished)
{
    open(QStringLiteral("She"));
    QTextCursor c(editor.document()->firstBlock());
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    QTest::keyClicks(&editor, " wlk");
    waitIdle();
    // After typing, the text is "She wlk" with the caret at its end, so offset 5 is inside the
    // word being typed. Typing " on" moves the caret to another word and leaves this offset in
    // place.
    const int at = editor.document()->firstBlock().position() + 5;
    EXPECT_FALSE(editor.spellMarks()->markAt(at));
    QTest::keyClicks(&editor, " on");
    waitIdle();
    ASSERT_TRUE(editor.spellMarks()->markAt(at));
    EXPECT_EQ(editor.spellMarks()->markAt(at)->word, "wlk");
}

// Typing goes on while the checker is busy: the keys land at once, and the words are checked once it
// is free again.
TEST(SpellingWorker, TypingNeverWaitsForTheChecker)
{
    QTemporaryDir home;
    LocalSettings settings{home.path()};
    std::promise<void> release;
    // A shared future stays ready once the promise is set, so the batches after the release pass
    // without waiting.
    std::shared_future<void> released = release.get_future().share();
    // False at first, so the check of the opening text runs through; it is switched on only after
    // the marks are idle.
    std::atomic<bool> held{false};
    // Set when the worker gave up waiting: only a keystroke waiting for it could keep the release away.
    std::atomic<bool> gaveUp{false};
    SpellService::Options options;
    options.interfaceLanguage = [] { return QStringLiteral("en"); };
    // Runs before a batch and blocks it until the release. The limit of 5 s turns a deadlock into
    // a failed check of gaveUp instead of a test that hangs. The variables it captures are
    // declared before the service and so outlive it.
    options.beforeBatch = [&] {
        if (held && released.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            gaveUp = true;
    };
    SpellService spelling(settings, options);
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    store.setActiveScript(QStringLiteral("script-t"), actionDoc(QStringLiteral("Start")), std::nullopt);
    EditorSession session(store, scheduler, writer);
    ScriptEditor editor; // goes before the session it shows
    editor.setSpellService(&spelling);
    editor.attachSession(&session);
    editor.resize(900, 500);
    editor.show();
    scheduler.advance(100);
    SpellMarks& marks = *editor.spellMarks();
    if (!marks.isIdle()) {
        ASSERT_TRUE(QSignalSpy(&marks, &SpellMarks::idle).wait(20000));
    }

    held = true;
    QTextCursor c(editor.document()->firstBlock());
    c.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(c);
    for (const char* words : {" she", " walkd", " home", " and", " slept", "."}) {
        QTest::keyClicks(&editor, words);
        QCoreApplication::sendPostedEvents(); // the checker is asked, and holds
    }
    // Checked before the release: the whole text has arrived although the checker is still held.
    EXPECT_EQ(editor.document()->firstBlock().text(), "Start she walkd home and slept.");
    EXPECT_FALSE(marks.isIdle());
    release.set_value();
    QSignalSpy idle(&marks, &SpellMarks::idle);
    ASSERT_TRUE(idle.wait(20000));
    EXPECT_FALSE(gaveUp);
    // "walkd" starts at offset 10, after "Start she ", so 11 is inside it.
    const auto mark = marks.markAt(editor.document()->firstBlock().position() + 11);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->word, "walkd");
}

} // namespace
