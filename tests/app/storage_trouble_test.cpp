/*
 * Runs the real main window on a data folder that cannot be written and checks what the user is
 * told and what survives. The fixture mounts a tmpfs over that folder before a window starts, so a
 * test can fill it or remount it read-only under the running program. Time comes from a
 * ManualScheduler, so timed saves and retries wait until a test advances it. Results are read from
 * the save banner, from the quit question found under the window, and from a second start on the
 * same folder. The banner wording is also tested without a mount, by reporting failures straight
 * to the script store's WriteHealth.
 */
#include "app/app_context.h"
#include "app/ui/main_window.h"
#include "app/ui/app_frame.h"
#include "app/ui/script_view.h"
#include "app/ui/unsaved_quit_dialog.h"
#include "common/log.h"
#include "editor/ui/script_editor.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

using namespace lumora;
using lumora::test::TempHome;

namespace {

// The banner is "Lumora cannot save: ", then the reason, then this fixed tail, so a test can check
// the ending without knowing the exact reason.
const QString kBannerEnd = QStringLiteral(". Your text is kept in memory; free some space or check the folder.");

// The user data folder on a small file system of its own, so that it can be filled or made read-only.
// Needs root (mounting); the tests skip otherwise.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& path, int kilobytes) : m_path(path), m_size(kilobytes)
    {
        // The mount point has to exist before mount() is called on it.
        QDir().mkpath(path);
        // Without root the && stops before mount() is tried, so a missing right and a failed mount
        // both leave m_mounted false. With 4096 the option text is "size=4096k", that is 4 MiB.
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", 0, options().constData()) == 0;
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH takes the mount out of the tree even while a file below it is still open,
        // where a plain unmount would fail as busy. Without a mount there is nothing to undo.
        if (m_mounted)
            ::umount2(m_path.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Remounts in place, so the files already there stay readable. The kernel refuses this while a
    // file on the mount is open for writing, so close any window using the folder first. On
    // failure errno is left for the caller to print.
    bool makeReadOnly()
    {
        return ::mount("tmpfs", m_path.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, options().constData()) == 0;
    }
    // Takes every free block; freeing the space again removes the filler.
    void fill()
    {
        QFile filler(QDir(m_path).filePath(QStringLiteral("filler")));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        // QFile buffers what it is given, so a full disk may show only at the flush; both results
        // are needed to end the loop. The file is closed on return but stays on the disk, and that
        // is what keeps the space taken.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // Works because fill() has closed the file by now; the blocks of a deleted file that is still
    // open would not be released.
    void freeSpace() { QFile::remove(QDir(m_path).filePath(QStringLiteral("filler"))); }

private:
    QByteArray options() const { return QByteArray("size=") + QByteArray::number(m_size) + "k"; }
    QString m_path;
    int m_size;
    bool m_mounted = false;
};

// One start of the program with its window, on virtual time.
struct Start {
    // Only a reference to the scheduler is kept, so declare the scheduler before the Start; it is
    // then destroyed after the window that uses it.
    explicit Start(ManualScheduler& scheduler) : scheduler(scheduler)
    {
        window = std::make_unique<MainWindow>(std::make_unique<AppContext>(AppContextOptions{&scheduler, {}}));
        window->resize(1200, 800);
        window->show();
        scheduler.advance(3000); // the script open and its first write done
    }
    ScriptEditor* editor() { return window->editor(); }
    QLabel* banner() { return window->frame()->scriptView()->saveBanner(); }
    void typeLine(const QString& text)
    {
        // The Return comes before the text, so the line becomes a block of its own at the end of
        // the script, which is the block lastLine() reads.
        editor()->moveCursor(QTextCursor::End);
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClicks(editor(), text);
    }
    QString lastLine() { return editor()->document()->lastBlock().text(); }

    ManualScheduler& scheduler;
    std::unique_ptr<MainWindow> window;
};

class StorageTrouble : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sends exports into the temporary home, where the test can list them. TearDown also runs
        // after a skipped SetUp, so the variable is cleared in either case.
        qputenv("LUMORA_DOWNLOADS", home.file("downloads").toUtf8());
        // Mounted before any Start, so that the database is created on the small file system and
        // not in the folder beneath it.
        fs = std::make_unique<SmallFileSystem>(home.file("data"), 4096);
        if (!fs->mounted())
            GTEST_SKIP() << "needs root to mount a small file system";
    }
    void TearDown() override { qunsetenv("LUMORA_DOWNLOADS"); }

    // Declared before fs, so the mount is detached before the home that contains it is destroyed.
    TempHome home;
    std::unique_ptr<SmallFileSystem> fs;
};

TEST_F(StorageTrouble, WhatIsTypedOnAFullDiskIsShownUnsavedAndWrittenOnceSpaceReturns)
{
    const QString line = QStringLiteral("Typed while the disk was full.");
    {
        LogCapture logs;
        ManualScheduler scheduler;
        Start start(scheduler);
        EXPECT_FALSE(start.banner()->isVisibleTo(start.window.get()));
        fs->fill();
        start.typeLine(line);
        // Gives the save time to come due and fail on the full disk.
        scheduler.advance(2000);
        ASSERT_TRUE(start.banner()->isVisibleTo(start.window.get())) << logs.lines().join('\n').toStdString();
        EXPECT_TRUE(start.banner()->text().startsWith(QStringLiteral("Lumora cannot save: "))) << start.banner()->text().toStdString();
        EXPECT_TRUE(start.banner()->text().endsWith(kBannerEnd));
        EXPECT_TRUE(start.banner()->text().contains(QStringLiteral("full"))) << start.banner()->text().toStdString();
        // SQLite may already have rolled a transaction back by itself when the disk is full, and a
        // second rollback would then report an error of its own.
        EXPECT_FALSE(logs.contains(QStringLiteral("Error rolling back"))) << logs.lines().join('\n').toStdString();
        scheduler.advance(10'000);
        EXPECT_TRUE(start.banner()->isVisibleTo(start.window.get())) << "still failing, still shown";

        fs->freeSpace();
        // Nothing is typed after the space is freed, so the banner can go only through a retry of
        // the failed write, not through a new edit.
        scheduler.advance(30'000);
        EXPECT_FALSE(start.banner()->isVisibleTo(start.window.get())) << logs.lines().join('\n').toStdString();
        EXPECT_FALSE(logs.contains(QStringLiteral("Error rolling back")));
    }
    // The first window and its scheduler ended with the block above, so the line can only come
    // from the disk now.
    ManualScheduler next;
    Start again(next);
    EXPECT_EQ(again.lastLine(), line);
}

TEST_F(StorageTrouble, AReadOnlyDatabaseIsShownAtOnceAndTheQuitQuestionExportsWhatWasTyped)
{
    const QString line = QStringLiteral("Typed on a read-only database.");
    {
        // This start creates the database while the folder is still writable, and the end of the
        // block closes it again so that the remount can succeed.
        ManualScheduler scheduler;
        Start first(scheduler);
    }
    ASSERT_TRUE(fs->makeReadOnly()) << std::strerror(errno);
    LogCapture logs;
    ManualScheduler scheduler;
    Start start(scheduler);
    // A read-only database still counts as a database: it opens and can be read, and only writing
    // fails.
    ASSERT_TRUE(start.window->context().hasDatabase()) << logs.lines().join('\n').toStdString();
    ASSERT_TRUE(start.banner()->isVisibleTo(start.window.get())) << "known from the start";
    EXPECT_EQ(start.banner()->text(), QStringLiteral("Lumora cannot save: the database is read-only") + kBannerEnd);

    start.typeLine(line);
    scheduler.advance(2000);
    EXPECT_TRUE(start.banner()->isVisibleTo(start.window.get()));

    // Quitting asks; keeping on trying leaves the window open.
    start.window->close();
    auto* question = start.window->findChild<UnsavedQuitDialog*>();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(start.window->isVisible());
    question->button(UnsavedQuitDialog::Choice::KeepTrying)->click();
    EXPECT_TRUE(start.window->isVisible());

    start.window->close();
    // Looked up afresh, because the pointer from the first question need not be valid once that
    // question was answered.
    question = start.window->findChild<UnsavedQuitDialog*>();
    ASSERT_NE(question, nullptr);
    question->button(UnsavedQuitDialog::Choice::Export)->click();
    EXPECT_FALSE(start.window->isVisible()) << "exported, then closed";
    // The downloads folder lies beside the mounted data folder, not in it, so the export can be
    // written although the database cannot.
    const QStringList exported = QDir(home.file("downloads")).entryList({QStringLiteral("*.fountain")}, QDir::Files);
    ASSERT_EQ(exported.size(), 1);
    QFile file(QDir(home.file("downloads")).filePath(exported.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(line));
}

// Uses the plain temporary home and so runs without root. The clock is not advanced between typing
// and closing, so the quit cannot count on a timed save having run already.
TEST(QuitQuestion, IsNotAskedWhenEverythingCouldBeWritten)
{
    TempHome home;
    ManualScheduler scheduler;
    Start start(scheduler);
    start.typeLine(QStringLiteral("Written in time."));
    start.window->close();
    EXPECT_EQ(start.window->findChild<UnsavedQuitDialog*>(), nullptr);
    EXPECT_FALSE(start.window->isVisible());
}

} // namespace

namespace {

TEST(SaveBanner, SaysWhyWithTheReasonOfTheFirstFailingWriteUntilItSucceeds)
{
    TempHome home;
    ManualScheduler scheduler;
    Start start(scheduler);
    // Failures are kept per key: "content" failed first, so its reason stays on the banner when
    // "preferences" fails as well.
    WriteHealth& health = start.window->context().scriptStore().writeHealth();
    health.failed(QStringLiteral("content"), QStringLiteral("database or disk is full"));
    health.failed(QStringLiteral("preferences"), QStringLiteral("disk I/O error"));
    ASSERT_TRUE(start.banner()->isVisibleTo(start.window.get()));
    EXPECT_EQ(start.banner()->text(), QStringLiteral("Lumora cannot save: database or disk is full. Your text is kept in "
                                                     "memory; free some space or check the folder."));
    // A success clears the reason of its own key only, so the banner moves on to the remaining
    // failure instead of hiding.
    health.succeeded(QStringLiteral("content"));
    EXPECT_EQ(start.banner()->text(), QStringLiteral("Lumora cannot save: disk I/O error") + kBannerEnd);
    health.succeeded(QStringLiteral("preferences"));
    EXPECT_FALSE(start.banner()->isVisibleTo(start.window.get()));
}

} // namespace
