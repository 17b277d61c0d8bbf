// Comments on the real window and database: written with the quick-note shortcut in commenting mode,
// listed under their scene, kept across restarts, left out of an export, and deleted.
#include "main_window_fixture.h"

#include "app/script_exchange.h"
#include "common/constants.h"
#include "editor/comment_marks.h"
#include "editor/document_binding.h"
#include "editor/scene_list_model.h"
#include "editor/ui/comment_box.h"
#include "editor/ui/comment_layer.h"
#include "editor/ui/scene_sidebar.h"
#include "editor/ui/script_editor.h"
#include "kit/background_work.h"
#include "projects/script_loader.h"
#include "storage/backup_service.h"
#include "support/temp_home.h"
#include "support/test_files.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// A window of the app on the current data folder, with shortcuts to its editing parts.
// Constructing one stands for starting the app and destroying it for closing it, so two in a row
// on one folder make a restart.
class Start : public test::Window {
public:
    // The last argument is 1000 above the save debounce, so a wait of that length outlasts it.
    explicit Start(ManualScheduler& scheduler) : test::Window(scheduler, {1200, 800}, SAVE_DEBOUNCE_TIME + 1000)
    {
        // Qt gives keyboard focus to widgets of the active window, and the quick-note test sends
        // its shortcut to a focused editor.
        QApplication::setActiveWindow(window.get());
    }

    // These look the parts up on each call and dereference them, so they must not be used once
    // window is reset.
    ScriptEditor& editor() { return *window->editor(); }
    CommentLayer& comments() { return *window->comments(); }
    CommentBox& box() { return *comments().box(); }
    SceneSidebar& sidebar() { return *window->findChild<SceneSidebar*>(); }

    // The first block holding text after the first scene heading.
    int firstActionBlock()
    {
        // The flag stays set once a heading has been passed. For the blocks action, heading, empty
        // action, action the result is 3, counting from 0; text in other element types is skipped
        // too.
        bool seenHeading = false;
        for (QTextBlock b = editor().document()->firstBlock(); b.isValid(); b = b.next()) {
            const QString type = DocumentBinding::scriptTypeOf(b);
            seenHeading = seenHeading || type == QLatin1String("heading");
            if (seenHeading && type == QLatin1String("action") && !b.text().trimmed().isEmpty())
                return b.blockNumber();
        }
        return -1;
    }
};

// Three windows in turn open the same folder, each closed by the end of its scope before the next
// starts, so what a later one shows was read back from disk. The mark id and block number carried
// between them identify the comment.
TEST(CommentsJourney, ACommentOutlivesRestartsStaysOutOfTheExportAndGoesWhenDeleted)
{
    TempHome home;
    ManualScheduler scheduler;
    QTemporaryDir exports;
    const QString exported = exports.filePath("script.fountain");
    QString commentId;
    int block = -1;
    {
        Start start(scheduler);
        ASSERT_TRUE(start.script().activeScriptId().has_value());
        auto* toggle = start.window->findChild<QToolButton*>(QStringLiteral("toggleCommentingModeButton"));
        ASSERT_NE(toggle, nullptr);
        QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_TRUE(start.ui().state().commentingModeEnabled);

        block = start.firstActionBlock();
        ASSERT_GE(block, 0);
        QTextCursor c(start.editor().document()->findBlockByNumber(block));
        c.movePosition(QTextCursor::EndOfBlock);
        start.editor().setTextCursor(c);
        start.editor().setFocus();
        QTest::keyClick(&start.editor(), Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(start.box().isVisible()) << "the quick-note shortcut opens the box";
        // The box takes focus after a delay on the manual clock, so the time has to be moved on by
        // hand.
        start.advance(CommentBox::FocusDelayMs);
        QTest::keyClicks(start.box().textArea(), QStringLiteral("Slower, let it land"));
        QTest::keyClick(start.box().textArea(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_FALSE(start.box().isVisible());
        ASSERT_EQ(start.script().notes().size(), 1u);
        // The note and the marked runs in the text are kept apart; this id ties them together and
        // finds the runs again after a restart.
        commentId = stringField(start.script().notes().front(), "inlineMarkId");
        start.settle();

        // The derivation links the note to its scene, and the sidebar lists it there.
        const Record& linked = start.script().notes().front();
        const QString sceneId = stringField(linked, "sceneId");
        ASSERT_FALSE(sceneId.isEmpty());
        EXPECT_EQ(start.sidebar().indexOf(sceneId).data(SceneListModel::NotesRole).toStringList(),
                  QStringList{"Slower, let it land"});

        // The callback takes the place of the save dialog. The file is read straight after the
        // call, so this export has to finish before it returns.
        start.window->context().scriptExchange().exportScript(
            ExportFormat::Fountain, [&](const QString&) { return std::optional<QString>(exported); });
        QFile file(exported);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString fountain = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(fountain.contains("Slower, let it land"));
        // An empty file would also lack the note, so the start of the commented block must be
        // there.
        EXPECT_TRUE(fountain.contains(start.editor().document()->findBlockByNumber(block).text().left(12)));
    }
    {
        Start again(scheduler);
        ASSERT_EQ(again.script().notes().size(), 1u);
        EXPECT_TRUE(again.ui().state().commentingModeEnabled);
        const auto run = CommentMarks::firstRun(*again.editor().document(), commentId);
        ASSERT_TRUE(run.has_value()) << "the runs were written with the script";
        EXPECT_EQ(again.editor().document()->findBlock(run->from).blockNumber(), block);

        // Open it from its mark and delete it.
        QTest::mouseClick(again.editor().viewport(), Qt::LeftButton, {}, again.comments().runRect(*run).center());
        ASSERT_TRUE(again.box().isVisible());
        EXPECT_EQ(again.box().textArea()->toPlainText(), "Slower, let it land");
        QTest::mouseClick(again.box().deleteButton(), Qt::LeftButton);
        EXPECT_TRUE(again.script().notes().empty());
        // Gives the deletion time to be saved before the window closes; the third start reads the
        // result from disk.
        again.settle();
    }
    {
        Start last(scheduler);
        EXPECT_TRUE(last.script().notes().empty());
        EXPECT_FALSE(CommentMarks::firstRun(*last.editor().document(), commentId).has_value());
    }
}

// A Fountain note becomes a comment of the importing user on its element, and the note and its runs come
// back together from a backup restored on another computer.
TEST(CommentsJourney, AnImportedFountainNoteIsTheImportersCommentAndComesBackFromABackup)
{
    ManualScheduler scheduler;
    QString backupText;
    QString scriptId;
    {
        TempHome home;
        Start start(scheduler);
        // The import goes into the script already open, so the id taken here still names it after
        // the restore.
        scriptId = start.script().activeScriptId().value_or(QString());
        ASSERT_FALSE(scriptId.isEmpty());
        const QString file = test::writeTestFile(home.file("noted.fountain"),
                                                 "EXT. DOCK - NIGHT\n\nRain on the planks. [[darker?]]\n\nThe end.\n");
        ScriptExchange& exchange = start.window->context().scriptExchange();
        // importFile returns once the job has started, so the spy is attached beforehand to catch
        // its finished signal.
        QSignalSpy done(exchange.work(), &BackgroundWork::finished);
        ASSERT_TRUE(exchange.importFile(ImportFormat::Fountain, file));
        ASSERT_TRUE(done.wait(30'000));
        start.settle();

        ASSERT_EQ(start.script().notes().size(), 1u);
        const Record note = start.script().notes().front();
        EXPECT_EQ(stringField(note, "content"), "darker?");
        EXPECT_EQ(stringField(note, "createdBy"), start.window->context().userId());
        EXPECT_EQ(stringField(note, "createdByName"), "Guest");
        EXPECT_FALSE(stringField(note, "sceneId").isEmpty());
        const auto run = CommentMarks::firstRun(*start.editor().document(), stringField(note, "inlineMarkId"));
        ASSERT_TRUE(run.has_value());
        // The bracketed note and the space before it are taken out of the text, and the run marks
        // the element that held them.
        EXPECT_EQ(start.editor().document()->findBlock(run->from).text(), "Rain on the planks.");
        // Closed first, so the export on its own connection reads what the window left in the
        // file.
        start.window.reset();
        const BackupExportResult exported =
            BackupService::exportOnOwnConnection(home.file("data/lumora.db"), scheduler.nowMs(), nullptr);
        ASSERT_TRUE(exported.success) << exported.error.toStdString();
        EXPECT_EQ(exported.metadata.totalNotes, 1);
        backupText = exported.text;
    }
    // A fresh folder plays the second computer. The brief start below prepares it before the
    // backup is merged in.
    TempHome other;
    { Start first(scheduler); }
    const QString file = test::writeTestFile(other.file("all.lumora"), backupText.toUtf8());
    const BackupImportResult restored = BackupService::importOnOwnConnection(
        other.file("data/lumora.db"), scheduler.nowMs(), {}, file, BackupImportMode::Merge, nullptr);
    ASSERT_TRUE(restored.success) << restored.error.toStdString();
    EXPECT_EQ(restored.imported.notes, 1);
    Start again(scheduler);
    // The window may come up on another script, so the restored one is opened by its id.
    again.window->context().scriptLoader().openScript(scriptId);
    again.settle();
    ASSERT_EQ(again.script().notes().size(), 1u);
    EXPECT_EQ(stringField(again.script().notes().front(), "content"), "darker?");
    // The mark id is taken from the restored note itself, which shows that note and runs still
    // refer to each other.
    EXPECT_TRUE(CommentMarks::firstRun(*again.editor().document(),
                                       stringField(again.script().notes().front(), "inlineMarkId"))
                    .has_value());
}

} // namespace
