#include "app/script_exchange.h"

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
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumora {
namespace {

const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

struct Toasted {
    ToastKind kind;
    QString text;
};

class ScriptExchangeTest : public ::testing::Test {
protected:
    ScriptExchangeTest()
        : exchange({store, notifier, Downloads(downloads.path()), [this] { return title; },
                    [] { return std::optional<TitlePageFields>(TitlePageFields{QStringLiteral("The Pier"), {}, {}, {}, {}, {}, {}}); },
                    [this](const TitlePageFields& page) {
                        importedTitlePages.push_back(page);
                        return true;
                    },
                    nullptr, [this] { return pageLayout; }})
    {
        QObject::connect(&notifier, &Notifier::toast, [this](ToastKind kind, const QString& text) {
            toasts.push_back({kind, text});
        });
    }

    void openScript(const QString& fountain)
    {
        store.setActiveScript(QStringLiteral("script-1"), parseFountainText(fountain), std::nullopt);
    }

    QStringList downloaded() const { return QDir(downloads.path()).entryList(QDir::Files, QDir::Name); }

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
        toasts.clear();
        EXPECT_EQ(exchange.acceptImportFile(c.format, QString::fromUtf8(c.name)), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_TRUE(toasts.empty()) << c.name;
        } else {
            ASSERT_EQ(toasts.size(), 1u) << c.name;
            EXPECT_EQ(toasts[0].kind, ToastKind::Error);
            EXPECT_EQ(toasts[0].text, QString::fromUtf8(c.message));
        }
    }
}

TEST_F(ScriptExchangeTest, ImportReplacesTheOpenScriptAndSaysSo)
{
    openScript(QStringLiteral("EXT. OLD PLACE - DAY\n"));
    ASSERT_TRUE(exchange.importFile(ImportFormat::Fountain, kFixtures + "short_script.fountain"));
    ASSERT_TRUE(store.importContent().has_value());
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
    ASSERT_EQ(importedTitlePages.size(), 2u);
    EXPECT_EQ(importedTitlePages[1].title, "FERRY");
    EXPECT_EQ(importedTitlePages[1].writtenBy, "Written by");

    // A file without a title page leaves the script's as it was.
    QTemporaryDir dir;
    ASSERT_TRUE(exchange.importFile(ImportFormat::Fountain, test::writeTestFile(dir.filePath("bare.fountain"), "A door.\n")));
    EXPECT_EQ(importedTitlePages.size(), 2u);
}

TEST_F(ScriptExchangeTest, AFailedImportShowsItsMessageAndChangesNothing)
{
    openScript(QStringLiteral("EXT. OLD PLACE - DAY\n"));
    const std::optional<QString> before = store.editorContent();
    QTemporaryDir dir;
    const QString broken = test::writeTestFile(dir.filePath("broken.fdx"), "<FinalDraft><Content><Paragraph");

    EXPECT_FALSE(exchange.importFile(ImportFormat::Fdx, broken));
    EXPECT_FALSE(exchange.importFile(ImportFormat::Fountain, dir.filePath("missing.fountain")));
    EXPECT_EQ(store.editorContent(), before);
    EXPECT_FALSE(store.importContent().has_value());
    EXPECT_TRUE(importedTitlePages.empty());
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_TRUE(toasts[0].text.startsWith("XML parsing error")) << toasts[0].text.toStdString();
    EXPECT_EQ(toasts[1].text, "Failed to read file");
}

TEST_F(ScriptExchangeTest, ImportWithoutAnOpenScriptDoesNothing)
{
    EXPECT_FALSE(exchange.importFile(ImportFormat::Fountain, kFixtures + "short_script.fountain"));
    EXPECT_FALSE(store.importContent().has_value());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(ScriptExchangeTest, WithoutASaveDialogExportsGoToDownloadsWithoutReplacingEarlierFiles)
{
    openScript(QStringLiteral("INT. PIER - NIGHT\n\nThe tide comes in.\n"));
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Fountain));
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Fountain));
    EXPECT_TRUE(exchange.exportScript(ExportFormat::Fdx));
    EXPECT_EQ(downloaded(), QStringList({"The Pier (1).fountain", "The Pier.fdx", "The Pier.fountain"}));
    ASSERT_EQ(toasts.size(), 3u);
    const QDir folder(downloads.path());
    EXPECT_EQ(toasts[0].kind, ToastKind::Success);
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
    QTemporaryDir home;
    LocalSettings settings(home.path());
    ScriptExchange remembering({store, notifier, Downloads(downloads.path()), [this] { return title; }, {}, {}, &settings});
    openScript(QStringLiteral("INT. PIER - NIGHT\n\nThe tide comes in.\n"));
    QStringList suggested;
    const auto cancel = [&](const QString& path) -> std::optional<QString> {
        suggested << path;
        return std::nullopt;
    };
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fountain, cancel));
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fdx, cancel));
    EXPECT_EQ(suggested, QStringList({QDir(downloads.path()).filePath("The Pier.fountain"),
                                      QDir(downloads.path()).filePath("The Pier.fdx")}));
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(downloaded().isEmpty());

    QTemporaryDir chosen;
    const QString target = QDir(chosen.path()).filePath("pier draft.fdx");
    EXPECT_TRUE(remembering.exportScript(ExportFormat::Fdx, [&](const QString&) { return std::optional<QString>(target); }));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].text, "Script exported to " + QDir::toNativeSeparators(target));
    QFile fdx(target);
    ASSERT_TRUE(fdx.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fdx.readAll().contains("<Text>INT. PIER - NIGHT</Text>"));
    EXPECT_TRUE(downloaded().isEmpty());

    // The next dialog starts where the last file went.
    suggested.clear();
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Pdf, cancel));
    EXPECT_EQ(suggested, QStringList({QDir(chosen.path()).filePath("The Pier.pdf")}));

    // A folder that is gone is not where a dialog starts.
    const QString gone = chosen.path();
    chosen.remove();
    suggested.clear();
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fountain, cancel));
    EXPECT_EQ(suggested, QStringList({QDir(downloads.path()).filePath("The Pier.fountain")}));
    EXPECT_NE(gone, downloads.path());

    // A write that fails says so and leaves no file.
    const QString unwritable = QDir(downloads.path()).filePath("missing/sub/x.fountain");
    EXPECT_FALSE(remembering.exportScript(ExportFormat::Fountain, [&](const QString&) { return std::optional<QString>(unwritable); }));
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
    auto cueX = [&](const QString& name) {
        const QString target = dir.filePath(name);
        EXPECT_TRUE(exchange.exportScript(ExportFormat::Pdf, [&](const QString&) { return std::optional<QString>(target); }));
        QProcess bbox;
        bbox.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), target, QStringLiteral("-")});
        EXPECT_TRUE(bbox.waitForFinished(30000));
        const QString xml = QString::fromUtf8(bbox.readAllStandardOutput());
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*>ANNA<")).match(xml);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    EXPECT_NEAR(cueX(QStringLiteral("lumora.pdf")), 252, 0.2);
    pageLayout.style = PageLayoutStyle::Industry;
    EXPECT_NEAR(cueX(QStringLiteral("industry.pdf")), 266.4, 0.2);
}

TEST_F(ScriptExchangeTest, NothingToExportIsReported)
{
    EXPECT_FALSE(exchange.exportScript(ExportFormat::Fountain));
    openScript(QString()); // an open script without any element
    EXPECT_FALSE(exchange.exportScript(ExportFormat::Pdf, [](const QString&) { return std::optional<QString>("/nonexistent/x.pdf"); }));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].text, "No script content to export");
    EXPECT_EQ(toasts[1].text, "No content to export");
    EXPECT_TRUE(downloaded().isEmpty());
}

} // namespace
} // namespace lumora
