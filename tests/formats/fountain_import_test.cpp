/*
 * Runs the file import from a path to its result and checks the stored document, comments, title
 * page, error text and log line. Paths come from a temporary folder or a stored fixture and go to
 * importFountainFile. The content that comes back is parsed again and listed element by element,
 * so the tests compare readable lines instead of JSON. Failed imports are checked for their exact
 * message.
 */
#include "formats/fountain_import.h"
#include "formats/fountain_reader.h"
#include "formats/import_file.h"

#include "common/log.h"
#include "format_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class FountainImportTest : public testing::Test {
protected:
    // The QFile closes as it leaves scope, which flushes the bytes before the caller imports the
    // returned path. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static QStringList elementsOf(const ImportResult& result)
    {
        // A failed parse is reported here and then gives an empty list, so a missing document is
        // never dereferenced.
        const DocumentParseResult document = parseDocument(result.content);
        EXPECT_TRUE(document.ok()) << document.error.toStdString();
        return document.ok() ? describe(*document.document) : QStringList{};
    }

    QTemporaryDir m_dir;
};

TEST_F(FountainImportTest, ReadsTheShortScriptFixture)
{
    // Capturing starts before the import, or the success line would be missed.
    LogCapture log;
    const ImportResult result = importFountainFile(fixturePath("short_script.fountain"));
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_TRUE(result.error.isEmpty());
    // The note under Ode's line becomes a comment on that dialogue, the rest reads as the text does.
    ASSERT_EQ(result.comments.size(), 1u);
    EXPECT_EQ(result.comments[0].text, "Ode is never on time either.");
    EXPECT_TRUE(result.comments[0].commentId.startsWith("comment-"));
    // The pattern turns comment nodes back into plain text nodes, whatever their id. What is left
    // must equal the reader's own output for the same text, where the note is dropped.
    EXPECT_EQ(QString(result.content).replace(QRegularExpression(R"("type":"inline-comment","version":1,"commentId":"[^"]*","color":"yellow")"),
                                              R"("type":"text","version":1)"),
              parseFountainText(QString::fromUtf8(fixtureBytes("short_script.fountain"))));
    // The underlined name keeps its format bit 8 inside the comment, so the one note covers three
    // runs of that speech.
    const QStringList expected = {
        "[heading] EXT. HARBOUR - DAWN",
        "[action] Fog rolls over the moored boats. A |{2}gull| lands on a post.",
        "[character] NELL",
        "[parenthetical] (to herself)",
        "[dialogue] Right on |{1}time|.",
        "[action] A ferry horn sounds, long and low.",
        "[character] ODE (O.S.)",
        "[dialogue] (not text)You're late, |(not text){8}Nell|(not text)!",
        "[transition] CUT TO:",
        "[heading] THE WHEELHOUSE",
        "[action center] THE END",
    };
    EXPECT_EQ(elementsOf(result), expected) << show(elementsOf(result));
    TitlePageFields page;
    // The whole record is compared, so a field not set here must come back at its default.
    page.title = QStringLiteral("Ferry");
    page.writtenBy = QStringLiteral("Written by");
    page.author = QStringLiteral("Ines Varga");
    page.draftDate = QStringLiteral("April 2025");
    EXPECT_EQ(result.titlePage, page);
    EXPECT_TRUE(log.contains("[ScriptImport] Successfully imported Fountain script"));
}

TEST_F(FountainImportTest, EmptyFileGivesADocumentWithoutElements)
{
    const ImportResult result = importFountainFile(write("empty.fountain", ""));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.content, serializeDocument(Document{}));
}

TEST_F(FountainImportTest, ByteOrderMarkAndWindowsLineEnds)
{
    const ImportResult result = importFountainFile(write("crlf.fountain", "\xef\xbb\xbfINT. HALL - DAY\r\n\r\nJOHN\r\nHi.\r\n"));
    ASSERT_TRUE(result.success);
    EXPECT_EQ(elementsOf(result), (QStringList{"[heading] INT. HALL - DAY", "[character] JOHN", "[dialogue] Hi."}));
}

TEST_F(FountainImportTest, UnreadableFilesFailWithTheReadMessage)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.fountain"));
    for (const QString& path : {m_dir.filePath("missing.fountain"), m_dir.filePath("folder.fountain")}) {
        // A fresh capture per path keeps the first path's message from satisfying the check for
        // the second.
        LogCapture log;
        const ImportResult result = importFountainFile(path);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.content.isEmpty());
        EXPECT_EQ(result.error, "Failed to read file");
        EXPECT_TRUE(log.contains("[ScriptImport] Error importing Fountain script: Failed to read file"));
    }
}

// 50 MB of screenplay is no screenplay; the sparse file shows it is refused before being read.
TEST_F(FountainImportTest, OversizedFileIsRefusedBeforeReading)
{
    QFile file(m_dir.filePath("huge.fountain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(50 * 1024 * 1024));
    file.close();
    const ImportResult result = importFountainFile(file.fileName());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "File too large (50.00MB). Maximum size is 10MB.");

    // A file of exactly MAX_IMPORT_FILE_SIZE bytes is accepted, so refusal starts above the limit
    // and not at it.
    const ImportResult atLimit = importFountainFile(write("limit.fountain", QByteArray(MAX_IMPORT_FILE_SIZE, 'x')));
    EXPECT_TRUE(atLimit.success) << atLimit.error.toStdString();
}

} // namespace
