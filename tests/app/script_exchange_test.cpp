/*
 * Checks import and export of scripts through ScriptExchange, including the messages shown, the
 * files written and what happens to the open script. The first fixture passes no scheduler, so
 * each call has finished when it returns and its effects can be checked on the next line. The
 * second passes one, which moves the work to the background: calls return early, and a test must
 * wait for the finished signal before it looks at the result. Both fixtures record the notifier's
 * toasts in order, and exports without a chooser land in a temporary downloads folder.
 */
#include "app/script_exchange.h"
#include "common/scheduler.h"
#include "editor/document.h"
#include "editor/script_store.h"
#include "formats/fountain_reader.h"
#include "kit/local_settings.h"
#include "kit/notifier.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumora {
namespace {

// The macro must expand to a string literal, since it is joined to the folder name at compile
// time.
const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

// One message as the notifier sent it, kept so that tests can check kind, wording and order
// afterwards.
struct Toasted {
    ToastKind kind;
    QString text;
};

class ScriptExchangeTest : public ::testing::Test {
protected:
    // Title and page layout are handed over as functions that read the members when called, so a
    // test can change either one after construction. The two null pointers stand where other tests
    // here pass the local settings and the scheduler: nothing is remembered between exports and
    // the work runs in the call itself.
    ScriptExchangeTest()
        : exchange({store, notifier, Downloads(downloads.path()), [this] { return title; },
                    [] { return std::optional<TitlePageFields>(TitlePageFields{QStringLiteral("The Pier"), {}, {}, {}, {}, {}, {}}); },
                    [this](const TitlePageFields& page) {
                        importedTitlePages.push_back(page);
                        return true;
                    },
                    nullptr, nullptr, [this] { return pageLayout; }})
    {
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind kind, const QString& text) {
            toasts.push_back({kind, text});
        });
    }

    // Makes the given text the active script. Until a test calls this no script is open, a state
    // that two of the tests below depend on.
    void openScript(const QString& fountain)
    {
        store.setActiveScript(QStringLiteral("script-1"), parseFountainText(fountain), std::nullopt);
    }

    // Sorted by name, so the expected lists must be in that order too. A space sorts before a dot,
    // which puts "The Pier (1).fountain" ahead of "The Pier.fdx".
    QStringList downloaded() const { return QDir(downloads.path()).entryList(QDir::Files, QDir::Name); }

    // Members are built in the order written here, so the folder, store, notifier, title and
    // layout must stay above the exchange whose constructor uses them. The folder is deleted with
    // the fixture.
    QTemporaryDir downloads;
    ScriptStore store;
    Notifier notifier;
    QString title = QStringLiteral("The Pier");
    PageLayoutOptions pageLayout;
    ScriptExchange exchange;
    std::vector<Toasted> toasts;
    std::vector<TitlePageFields> importedTitlePages;
};

TEST_F(ScriptExchangeTest, ChosenFileNamesAreCheckedAgainstTheEntry)
{
    // None of these files is created; the name alone decides. Letter case is ignored and only the
    // last suffix counts, so "draft.fountain.txt" is refused.
    struct Case {
        ImportFormat format;
        const char* name;
        bool accepted;
        const char* message;
    } cases[] = {
        {ImportFormat::Fountain, "draft.fountain", true, ""},
        {ImportFormat::Fountain, "DRAFT.FOUNTAIN", true, ""},
        {ImportFormat::Fountain, "draft.fdx", false, "Invalid file type. Please select a .fountain file."},
        {ImportFormat::Fountain, "draft.fountain.txt", false, "Invalid file type. Please select a .fountain file."},
        {ImportFormat::Fdx, "SCRIPT.FDX", true, ""},
        {ImportFormat::Fdx, "script.fountain", false, "Invalid file type. Please select a .fdx file."},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count below belongs to this name alone.
        toasts.clear();
        EXPECT_EQ(exchange.acceptImportFile(c.format, QString::fromUtf8(c.name)), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(toasts.empty()) << c.name;
        } else {
            // Stops the test if there is no toast, because the next lines index the first one.
            ASSERT_EQ(toasts.size(), 1u) << c.name;
            EXPECT_EQ(toasts[0].kind, ToastKind::Error);
            EXPECT_EQ(toasts[0].text, QString::fromUtf8(c.message));
        }
    }
}

TEST_F(ScriptExchangeTest, ImportReplacesTheOpenScriptAndSaysSo)
{
    // Gives the import something to replace; its heading is searched for afterwards.
    openScript(QStringLiteral("EXT. OLD PLACE - DAY\n"));
    ASSERT_TRUE(exchange.importFile(ImportFormat::Fountain, kFixtures + "short_script.fountain"));
    ASSERT_TRUE(store.importContent().has_value());
    // The imported text is offered as import content and is also what the editor content reports.
    EXPECT_EQ(store.importContent(), store.editorContent());
    EXPECT_FALSE(store.importContent()->contains("OLD PLACE"));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, ToastKind::Success);
    EXPECT_EQ(toasts[0].text, "Script imported successfully!");
    // The file's title page comes with it.
    ASSERT_EQ(importedTitlePages.size(), 1u);
    EXPECT_EQ(importedTitlePages[0].title, "Ferry");
    EXPECT_EQ(importedTitlePages[0].author, "Ines Varga");

    toasts.clear();
    ASSERT_TRUE(exchange.importFile(ImportFormat::Fdx, kFixtures + "short_script.fdx"));
    EXPECT_EQ(toasts.back().text, "Script imported successfully!");
    // Only the toasts were cleared, so this list still holds the page from the first import and
    // the new one comes second.
    ASSERT_EQ(importedTitlePages.size(), 2u);
    EXPECT_EQ(importedTitlePages[1].title, "FERRY");
    EXPECT_EQ(importedTitlePages[1].writtenBy, "Written by");

    // A file without a title page leaves the script's as it was.
    QTemporaryDir dir;
    // The import itself succeeds; the callback is simply not called, and the count stays at two.
    ASSERT_TRUE(exchange.importFile(ImportFormat::Fountain, test::writeTestFile(dir.filePath("bare.fountain"), "A door.\n")));
    EXPECT_EQ(importedTitlePages.size(), 2u);
}

TEST_F(ScriptExchangeTest, AFailedImportShowsItsMessageAndChangesNothing)
{
    openScript(QStringLiteral("EXT. OLD PLACE - DAY\n"));
    // A copy taken before the failures, to compare with afterwards.
    const std::optional<QString> before = store.editorContent();
    QTemporaryDir dir;
    // Cut off inside a tag, so the file can be read but not parsed. The missing file below fails
    // one step earlier, at reading.
    const QString broken = test::writeTestFile(dir.filePath("broken.fdx"), "<FinalDraft><Content><Paragraph");

    EXPECT_FALSE(exchange.importFile(ImportFormat::Fdx, broken));
    EXPECT_FALSE(exchange.importFile(ImportFormat::Fountain, dir.filePath("missing.fountain")));
    EXPECT_EQ(store.editorContent(), before);
    EXPECT_FALSE(store.importContent().has_value());
    EXPECT_TRUE(importedTitlePages.empty());
    ASSERT_EQ(toasts.size(), 2u);
    // Only the beginning is compared, as the parser's own detail follows it.
    EXPECT_TRUE(toasts[0].text.startsWith("XML parsing error")) << toasts[0].text.toStdString();
    EXPECT_EQ(toasts[1].text, "Failed to read file");
}

// The file is valid and imports well in another test, so the refusal comes from the missing script
// alone. It is silent: false is returned and no toast appears.
TEST_F(ScriptExchangeTest, ImportWithoutAnOpenScriptDoesNothing)
{
    EXPECT_FALSE(exchange.importFile(ImportFormat::Fountain, kFixtures + "short_script.fountain"));
    EXPECT_FALSE(store.importContent().has_value());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(ScriptExchangeTest, WithoutASaveDialogExportsGoToDownloadsWithoutReplacingEarlierFiles)
{
    openScript(QStringLiteral("INT. PIER - NIGHT\n\nThe tide comes in.\n"));
    // Without a chooser as second argument the file goes straight to the downloads folder.
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Fountain));
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Fountain));
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Fdx));
    // The second Fountain export gets a number before its suffix. The FDX one needs none, because
    // a different suffix already makes it a different name.
    EXPECT_EQ(downloaded(), QStringList({"The Pier (1).fountain", "The Pier.fdx", "The Pier.fountain"}));
    ASSERT_EQ(toasts.size(), 3u);
    const QDir folder(downloads.path());
    EXPECT_EQ(toasts[0].kind, ToastKind::Success);
    // The message shows the full path in the platform's notation, so the expected text is
    // converted the same way.
    EXPECT_EQ(toasts[0].text, "Script exported to " + QDir::toNativeSeparators(folder.filePath("The Pier.fountain")));
    EXPECT_EQ(toasts[2].text, "Script exported to " + QDir::toNativeSeparators(folder.filePath("The Pier.fdx")));

    QFile written(folder.filePath("The Pier.fountain"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains("Title: The Pier"));
    EXPECT_TRUE(text.contains("INT. PIER - NIGHT"));
}

// Fountain and FDX ask where, as the PDF does, start in the folder used last, and say where the file
// went; a cancel writes and shows nothing.
TEST_F(ScriptExchangeTest, FountainAndFdxAskWhereAndSayWhere)
{
    // The settings get a folder of their own, so the remembered export folder starts out unset.
    QTemporaryDir home;
    LocalSettings settings(home.path());
    // Shares the fixture's store and notifier, so openScript and the recorded toasts work for it
    // as well. The title page functions are left empty, which an export has to cope with.
    ScriptExchange remembering({store, notifier, Downloads(downloads.path()), [this] { return title; }, {}, {}, &settings});
    openScript(QStringLiteral("INT. PIER - NIGHT\n\nThe tide comes in.\n"));
    QStringList suggested;
    // Stands in for a save dialog that the user dismisses: it notes the suggested path and returns
    // no choice.
    const auto cancel = [&](const QString& path) -> std::optional<QString> {
        suggested << path;
        return std::nullopt;
    };
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fountain, cancel));
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fdx, cancel));
    // With nothing remembered both dialogs start in the downloads folder, and the first cancel has
    // not changed that.
    EXPECT_EQ(suggested, QStringList({QDir(downloads.path()).filePath("The Pier.fountain"),
                                      QDir(downloads.path()).filePath("The Pier.fdx")}));
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(downloaded().isEmpty());

    QTemporaryDir chosen;
    const QString target = QDir(chosen.path()).filePath("pier draft.fdx");
    // Ignores the suggestion and picks another folder and name, as a user may.
    EXPECT_TRUE(remembering.exportScript(ExportFormat::Fdx, [&](const QString&) { return std::optional<QString>(target); }));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "Script exported to " + QDir::toNativeSeparators(target));
    QFile fdx(target);
    ASSERT_TRUE(fdx.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fdx.readAll().contains("<Text>INT. PIER - NIGHT</Text>"));
    // The file went to the chosen place only; no second copy was left in downloads.
    EXPECT_TRUE(downloaded().isEmpty());

    // The next dialog starts where the last file went.
    suggested.clear();
    // The remembered folder is shared by the formats: an FDX export set it and the PDF dialog uses
    // it. Only the folder carries over; the name is built from the title again, not from "pier
    // draft".
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Pdf, cancel));
    EXPECT_EQ(suggested, QStringList({QDir(chosen.path()).filePath("The Pier.pdf")}));

    // A folder that is gone is not where a dialog starts.
    const QString gone = chosen.path();
    // Deletes the folder on disk while the settings still name it. The next suggestion has to fall
    // back to downloads.
    chosen.remove();
    suggested.clear();
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fountain, cancel));
    EXPECT_EQ(suggested, QStringList({QDir(downloads.path()).filePath("The Pier.fountain")}));
    // Confirms that the two folders differ, without which the fallback above would prove nothing.
    EXPECT_NE(gone, downloads.path());

    // A write that fails says so and leaves no file.
    const QString unwritable = QDir(downloads.path()).filePath("missing/sub/x.fountain");
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fountain, [&](const QString&) { return std::optional<QString>(unwritable); }));
    // One toast from the successful FDX export and one from this failure; the cancels in between
    // added none.
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].kind, ToastKind::Error);
    EXPECT_TRUE(toasts[1].text.startsWith("Could not write")) << toasts[1].text.toStdString();
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST_F(ScriptExchangeTest, ATitleWithSeparatorsStaysInTheDownloadsFolder)
{
    title = QStringLiteral("../../escape");
    openScript(QStringLiteral("INT. PIER - NIGHT\n"));
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Fdx));
    // Each slash becomes a dash and the leading dots are dropped: "../../escape" turns into
    // "..-..-escape" and then "-..-escape". With no separator left, the name cannot point outside
    // the folder.
    EXPECT_EQ(downloaded(), QStringList({"-..-escape.fdx"}));
}

TEST_F(ScriptExchangeTest, PdfExportAsksWhereAndACancelShowsNothing)
{
    openScript(QStringLiteral("INT. PIER - NIGHT\n\nThe tide comes in.\n"));
    QString suggested;
    EXPECT_FALSE(exchange.exportScript(ExportFormat::Pdf, [&](const QString& name) -> std::optional<QString> {
        suggested = name;
        return std::nullopt;
    }));
    // The chooser receives a full path with the folder in it, not just a file name.
    EXPECT_EQ(suggested, QDir(downloads.path()).filePath("The Pier.pdf"));
    EXPECT_TRUE(toasts.empty());

    QTemporaryDir dir;
    const QString target = dir.filePath("chosen.pdf");
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Pdf, [&](const QString&) { return std::optional<QString>(target); }));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(toasts.empty()); // success is silent
}

// The PDF is printed in the writer's page layout: the industry cue stands at 3.7", the Lumora one at 3.5".
TEST_F(ScriptExchangeTest, PdfExportPrintsInTheChosenPageLayout)
{
    openScript(QStringLiteral("INT. PIER - NIGHT\n\nANNA\nThe tide.\n"));
    QTemporaryDir dir;
    // Exports under the given name, has pdftotext list the words with their boxes, and returns the
    // left edge of the cue in points. If no such word is found it returns -1, which is far from
    // both expected values, so the comparison fails.
    auto cueX = [&](const QString& name) {
        const QString target = dir.filePath(name);
        EXPECT_TRUE(exchange.exportScript(ExportFormat::Pdf, [&](const QString&) { return std::optional<QString>(target); }));
        QProcess bbox;
        bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), target, QStringLiteral("-")});
        // An expectation that does not return, because the fatal form cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(bbox.waitForFinished(30000));
        const QString xml = QString::fromUtf8(bbox.readAllStandardOutput());
        // The part between the number and the word skips the remaining attributes but cannot pass
        // a closing bracket, so the edge belongs to the same tag as the cue.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>ANNA<")).match(xml);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    // PDF points are 1/72 inch: 3.5 * 72 = 252, and 3.7 * 72 = 266.4 for the industry style below.
    EXPECT_NEAR(cueX(QStringLiteral("lumora.pdf")), 252, 0.2);
    // The same exchange picks this up, because it asks for the layout anew at the next export.
    pageLayout.style = PageLayoutStyle::Industry;
    EXPECT_NEAR(cueX(QStringLiteral("industry.pdf")), 266.4, 0.2);
}

TEST_F(ScriptExchangeTest, NothingToExportIsReported)
{
    // No script is open at all here, which has its own message, distinct from that of a script
    // that is open but empty.
    EXPECT_FALSE(exchange.exportScript(ExportFormat::Fountain));
    openScript(QString()); // an open script without any element
    // The chooser offers a path that is not meant to be written; the message expected below is
    // about missing content, not about a failed write.
    EXPECT_FALSE(exchange.exportScript(ExportFormat::Pdf, [](const QString&) { return std::optional<QString>("/nonexistent/x.pdf"); }));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].text, "No script content to export");
    EXPECT_EQ(toasts[1].text, "No content to export");
    EXPECT_TRUE(downloaded().isEmpty());
}

// The exchange as the window has it: reading a file and laying out a PDF on a worker thread.
class BackgroundExchangeTest : public ::testing::Test {
protected:
    // Passing the scheduler is what makes the exchange work in the background. The script is
    // opened here, since an import without one would be refused before any work starts.
    BackgroundExchangeTest()
        : exchange({store, notifier, Downloads(downloads.path()), [] { return QStringLiteral("The Pier"); },
                    [] { return std::optional<TitlePageFields>(); }, {}, nullptr, &scheduler})
    {
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind kind, const QString& text) {
            toasts.push_back({kind, text});
        });
        store.setActiveScript(QStringLiteral("script-1"), parseFountainText(QStringLiteral("EXT. OLD PLACE - DAY\n")),
                              std::nullopt);
    }

    // A screenplay long enough that reading and parsing it lasts well past the progress delay.
    QString longFountain()
    {
        // The scenes are numbered, so a test can look for the last heading and know that the text
        // arrived complete.
        QString text;
        for (int i = 1; i <= 6000; ++i)
            text += QStringLiteral("INT. ROOM %1 - NIGHT\n\nMara crosses to the window.\n\nMARA\nNot tonight.\n\n").arg(i);
        return test::writeTestFile(dir.filePath("long.fountain"), text.toUtf8());
    }

    QTemporaryDir downloads;
    QTemporaryDir dir;
    // Drives the progress delay only; the worker itself runs in real time. It is declared before
    // the exchange so that it outlives it.
    ManualScheduler scheduler;
    ScriptStore store;
    Notifier notifier;
    ScriptExchange exchange;
    std::vector<Toasted> toasts;
};

TEST_F(BackgroundExchangeTest, ALongImportShowsItsProgressLateAndReplacesTheScriptWhenDone)
{
    const QString file = longFountain();
    // Both spies are attached before the import starts, so neither signal can be missed.
    QSignalSpy shown(exchange.work(), &BackgroundWork::progressShown);
    QSignalSpy done(exchange.work(), &BackgroundWork::finished);
    ASSERT_TRUE(exchange.importFile(ImportFormat::Fountain, file));
    // Refused without a message: the single toast counted at the end belongs to the first import.
    EXPECT_FALSE(exchange.importFile(ImportFormat::Fountain, file)); // one at a time
    // The call has returned, but the result is not handed over yet.
    EXPECT_FALSE(store.importContent().has_value());
    // Lets the whole delay pass at once, without waiting for it in real time.
    scheduler.advance(BackgroundWork::PROGRESS_DELAY_MS);
    EXPECT_EQ(shown.size(), 1);
    // Runs the event loop until the signal arrives. The minute is an upper limit, not a pause.
    ASSERT_TRUE(done.wait(60'000));
    ASSERT_TRUE(store.importContent().has_value());
    EXPECT_TRUE(store.editorContent()->contains("INT. ROOM 6000 - NIGHT"));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "Script imported successfully!");
}

// Nothing reaches the script unless the import ran to its end for the script it was started on.
TEST_F(BackgroundExchangeTest, ACancelledFailedOrOrphanedImportLeavesTheScriptAsItWas)
{
    const QString file = longFountain();
    const QString broken = test::writeTestFile(dir.filePath("broken.fdx"), "<FinalDraft><Content><Paragraph");
    struct Case {
        const char* name;
        ImportFormat format;
        QString path;
        // Runs on the test's thread right after the import has started and before its result is
        // taken in. It is empty for the broken file, which fails without help.
        std::function<void()> meanwhile;
        const char* toast; // empty: none
    } cases[] = {
        {"cancelled", ImportFormat::Fountain, file, [this] { exchange.work()->cancel(); }, ""},
        {"broken", ImportFormat::Fdx, broken, {}, "XML parsing error"},
        {"another script opened", ImportFormat::Fountain, file,
         [this] { store.setActiveScript(QStringLiteral("script-2"), parseFountainText(QStringLiteral("A.\n")), std::nullopt); },
         "Failed to import script"},
    };
    for (const Case& c : cases) {
        toasts.clear();
        // A new spy for each case, so an earlier signal cannot be taken for this one. The signal
        // comes after a cancel or a failure too, which also means the exchange is free for the
        // next import.
        QSignalSpy done(exchange.work(), &BackgroundWork::finished);
        ASSERT_TRUE(exchange.importFile(c.format, c.path)) << c.name;
        // Calling an empty std::function would throw.
        if (c.meanwhile)
            c.meanwhile();
        // Taken after the interruption, because one case opens another script: that script is then
        // the one which must stay untouched.
        const std::optional<QString> expected = store.editorContent();
        ASSERT_TRUE(done.wait(60'000)) << c.name;
        EXPECT_EQ(store.editorContent(), expected) << c.name;
        EXPECT_FALSE(store.importContent().has_value()) << c.name;
        // True when the expected text has at least one character; the cancelled case has none and
        // must stay silent.
        if (*c.toast) {
            ASSERT_EQ(toasts.size(), 1u) << c.name;
            EXPECT_TRUE(toasts[0].text.startsWith(QString::fromUtf8(c.toast))) << c.name << toasts[0].text.toStdString();
        } else {
            EXPECT_TRUE(toasts.empty()) << c.name;
        }
    }
}

TEST_F(BackgroundExchangeTest, APdfIsLaidOutAndDrawnInTheBackgroundAndACancelWritesNothing)
{
    QString fountain;
    for (int i = 1; i <= 400; ++i)
        fountain += QStringLiteral("INT. PIER %1 - NIGHT\n\nThe tide comes in.\n\n").arg(i);
    store.setActiveScript(QStringLiteral("script-1"), parseFountainText(fountain), std::nullopt);
    // Counts how often the save dialog would have been shown.
    int asked = 0;
    const QString target = dir.filePath("pier.pdf");
    const auto chooser = [&](const QString&) {
        ++asked;
        return std::optional<QString>(target);
    };

    QSignalSpy done(exchange.work(), &BackgroundWork::finished);
    ASSERT_TRUE(exchange.exportScript(ExportFormat::Pdf, chooser));
    // The cancel comes before the layout has been handed back, and the dialog is opened only after
    // that, so the user is never asked and no file appears.
    exchange.work()->cancel();
    ASSERT_TRUE(done.wait(60'000));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFile::exists(target));

    ASSERT_TRUE(exchange.exportScript(ExportFormat::Pdf, chooser));
    // The same spy serves again: wait() looks for a new signal from this point on and is not
    // satisfied by the earlier one.
    ASSERT_TRUE(done.wait(60'000));
    EXPECT_EQ(asked, 1);
    // Runs one of the Poppler command line tools and returns what it printed. They have to be
    // installed where the test runs.
    const auto poppler = [&](const char* tool, const QStringList& arguments) {
        QProcess process;
        process.start(QString::fromLatin1(tool), arguments);
        EXPECT_TRUE(process.waitForFinished(30'000)) << tool;
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString text = poppler("pdftotext", {target, QStringLiteral("-")});
    // The last heading proves that the pages were drawn to the end; on failure the last 200
    // characters of the text are printed.
    EXPECT_TRUE(text.contains("INT. PIER 400 - NIGHT")) << text.right(200).toStdString();
    // Drawn on the worker, still in the script's own faces, not a fallback.
    EXPECT_TRUE(poppler("pdffonts", {target}).contains("JetBrainsMono-Regular"));
    // As in the foreground, a finished PDF is not announced, and neither was the cancel before it.
    EXPECT_TRUE(toasts.empty());
}

} // namespace
} // namespace lumora
