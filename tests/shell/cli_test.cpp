/*
 * Runs the built command line program as a child process and judges it by exit code, output text
 * and the files it leaves. Conversion tests chain one command's output into the next and read PDFs
 * back through pdftotext, which must be installed. Backup and search tests fill a temporary
 * database in this process, then let the child open it through the LUMORA_HOME environment
 * variable. Queued writes must therefore be flushed and the database released before the child
 * starts. In these tests bad usage exits with 64, while refused data exits with 1.
 */
#include "editor/document.h"
#include "kit/local_settings.h"
#include "storage/local_db_fixture.h"
#include "support/test_files.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

struct CliRun {
    int exitCode;
    QString out;
    QString err;
};

// The child inherits this process's environment, which is how a LUMORA_HOME set by a test reaches
// it. The check on waiting is an EXPECT because an ASSERT cannot be used in a function that
// returns a value.
CliRun runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(LUMORA_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

TEST(Cli, ConvertsBetweenFormatsAndPrints)
{
    QTemporaryDir dir;
    const QString json = dir.filePath("script.json");
    const QString fdx = dir.filePath("script.fdx");
    const QString back = dir.filePath("back.json");
    const QString pdf = dir.filePath("script.pdf");
    ASSERT_EQ(runCli({"convert", kFixtures + "short_script.fountain", json}).exitCode, 0);
    ASSERT_EQ(runCli({"convert", json, fdx}).exitCode, 0);
    ASSERT_EQ(runCli({"convert", fdx, back}).exitCode, 0);
    QFile a(json), b(back);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Converted .json files wrap the document beside a title page, while parseDocument takes the
    // document alone. This cuts out the inner object and prints it again; ordered_json keeps its
    // keys in their stored order.
    const auto document = [](const QByteArray& json) {
        return QString::fromStdString(nlohmann::ordered_json::parse(json.toStdString())["document"].dump());
    };
    const auto first = lumora::parseDocument(document(a.readAll()));
    const auto second = lumora::parseDocument(document(b.readAll()));
    ASSERT_TRUE(first.ok() && second.ok());
    // The sizes must match before the loop, which uses the first document's count to index both.
    // Only the block types are compared, not their text.
    ASSERT_EQ(first.document->blocks.size(), second.document->blocks.size());
    for (size_t i = 0; i < first.document->blocks.size(); ++i)
        EXPECT_EQ(first.document->blocks[i].scriptType, second.document->blocks[i].scriptType) << i;

    ASSERT_EQ(runCli({"convert", json, pdf}).exitCode, 0);
    QProcess text;
    // The final "-" makes pdftotext write to standard output instead of to a file.
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_FALSE(QString::fromUtf8(text.readAllStandardOutput()).trimmed().isEmpty());

    const CliRun check = runCli({"check-document", json});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_TRUE(check.out.contains("blocks"));
}

// A file that cannot be opened gives an empty string, so the content checks below fail rather than
// crash.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Fountain -> FDX -> .json -> Fountain and PDF: the title page goes along every step.
TEST(Cli, ConvertCarriesTheTitlePage)
{
    QTemporaryDir dir;
    const QString fdx = dir.filePath("ferry.fdx");
    const QString json = dir.filePath("ferry.json");
    const QString fountain = dir.filePath("ferry.fountain");
    const QString pdf = dir.filePath("ferry.pdf");
    ASSERT_EQ(runCli({"convert", kFixtures + "short_script.fountain", fdx}).exitCode, 0);
    EXPECT_TRUE(readText(fdx).contains("<Type>Author</Type>\n      <Text>Ines Varga</Text>"));
    ASSERT_EQ(runCli({"convert", fdx, json}).exitCode, 0);
    const QString stored = readText(json);
    // The start and end checks together fix the layout of the file: the document comes first and
    // the title page last, with its empty fields kept.
    EXPECT_TRUE(stored.startsWith("{\"document\":{\"root\":")) << stored.left(80).toStdString();
    EXPECT_TRUE(stored.endsWith("\"titlePage\":{\"title\":\"Ferry\",\"author\":\"Ines Varga\",\"writtenBy\":\"Written by\","
                                "\"basedOn\":\"\",\"draftDate\":\"April 2025\",\"copyright\":\"\",\"contactInfo\":\"\"}}"))
        << stored.right(200).toStdString();
    ASSERT_EQ(runCli({"convert", json, fountain}).exitCode, 0);
    EXPECT_TRUE(readText(fountain).startsWith("Title: Ferry\nCredit: Written by\nAuthor: Ines Varga\nDraft date: April 2025\n\n"));
    // Printed from the .json and straight from the Fountain file's title keys alike.
    for (const QString& from : {json, kFixtures + "short_script.fountain"}) {
        // Both rounds write to the same PDF path, so the exit code must be checked first; after a
        // failed second run the text of the first could still be there.
        ASSERT_EQ(runCli({"convert", from, pdf}).exitCode, 0);
        QProcess text;
        text.start("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString titlePage = QString::fromUtf8(text.readAllStandardOutput());
        // The title is stored as "Ferry" but expected in capitals on the printed page.
        for (const char* line : {"FERRY", "Written by", "Ines Varga", "April 2025"})
            EXPECT_TRUE(titlePage.contains(QLatin1String(line))) << from.toStdString() << ": " << titlePage.toStdString();
    }

    // A stored document alone still reads, and is written back alone.
    const QString plain = lumora::test::writeTestFile(dir.filePath("plain.json"), lumora::serializeDocument({}).toUtf8());
    // With no title page in the input, the copy must equal the serialized document exactly,
    // without the wrapper object.
    const QString copy = dir.filePath("copy.json");
    ASSERT_EQ(runCli({"convert", plain, copy}).exitCode, 0);
    EXPECT_EQ(readText(copy), lumora::serializeDocument({}));

    // The misspelt key is deliberate: an unknown title page field must be refused by its full
    // path, and no output file may appear.
    const QString bad = lumora::test::writeTestFile(dir.filePath("bad.json"),
                                                    "{\"document\":{\"root\":{}},\"titlePage\":{\"titel\":\"x\"}}");
    const CliRun refused = runCli({"convert", bad, dir.filePath("bad.fountain")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("titlePage.titel")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.fountain")));
}

// --layout industry prints the industry page: the cue at 3.7", the transition ending at 7.5".
TEST(Cli, ConvertPrintsInTheChosenLayout)
{
    QTemporaryDir dir;
    const QString lumora = dir.filePath("lumora.pdf");
    const QString industry = dir.filePath("industry.pdf");
    ASSERT_EQ(runCli({"convert", kFixtures + "short_script.fountain", lumora}).exitCode, 0);
    ASSERT_EQ(runCli({"convert", kFixtures + "short_script.fountain", industry, "--layout", "industry"}).exitCode, 0);
    // Returns the left and right edges, in points, of a word on page 2, the page after the title
    // page. The pattern stays inside one tag and needs the whole word as its text. If the word is
    // missing the result is -1 for both edges, which fails the position checks.
    auto wordX = [](const QString& pdf, const QString& word) {
        QProcess bbox;
        bbox.start("pdftotext", {"-bbox", "-f", "2", "-l", "2", pdf, "-"});
        EXPECT_TRUE(bbox.waitForFinished(30000));
        const QString xml = QString::fromUtf8(bbox.readAllStandardOutput());
        const QRegularExpression re(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>%1<").arg(word));
        const QRegularExpressionMatch m = re.match(xml);
        return m.hasMatch() ? std::make_pair(m.captured(1).toDouble(), m.captured(2).toDouble()) : std::make_pair(-1.0, -1.0);
    };
    // At 72 points to the inch, 252 is 3.5 inches, 266.4 is 3.7 and 540 is 7.5. The cues are
    // measured at their left edge, the transition at the right edge of its last word.
    EXPECT_NEAR(wordX(lumora, "NELL").first, 252, 0.2);
    EXPECT_NEAR(wordX(industry, "NELL").first, 266.4, 0.2);
    EXPECT_NEAR(wordX(industry, "TO:").second, 540, 0.3) << "CUT TO: ends at the right margin";

    const CliRun bad = runCli({"convert", kFixtures + "short_script.fountain", industry, "--layout", "fancy"});
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_TRUE(bad.err.contains("--layout lumora|industry")) << bad.err.toStdString();
}

TEST(Cli, BadInputFailsWithAMessageAndWritesNothing)
{
    QTemporaryDir dir;
    // The XML breaks off inside a tag, so the parser has to fail before anything is written.
    const QString broken = lumora::test::writeTestFile(dir.filePath("broken.fdx"), "<FinalDraft><Content><Paragraph");
    const QString out = dir.filePath("out.fountain");
    const CliRun r = runCli({"convert", broken, out});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("XML")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    // The same file is refused as data with 1, while a command that does not exist is a usage
    // error with 64.
    EXPECT_EQ(runCli({"decompress", broken}).exitCode, 1);
    EXPECT_EQ(runCli({"nonsense"}).exitCode, 64);
}

// The backup commands work on the app's database (LUMORA_HOME, set by the fixture's TempHome).
TEST(Cli, BackupExportImportAndStatsWorkOnTheAppDatabase)
{
    QTemporaryDir dir;
    // Declared outside both blocks, because the backup must outlive the first data folder to be
    // imported into the second.
    QString backup = dir.filePath("work.lumora");
    {
        lumora::test::LocalDbFixture local;
        qputenv("LUMORA_HOME", local.home.path().toUtf8()); // the fixture's database is the app's; restored by its TempHome
        local.writer.saveDocument("projects", lumora::test::projectRecord("project-1"));
        local.writer.saveDocument("scripts", lumora::test::scriptRecord("script-1"));
        // The order matters: the queued records are written first, then this process gives up the
        // database, and only then does the child open it and count them.
        local.queue.flush();
        local.db.reset();

        const CliRun stats = runCli({"backup", "stats"});
        ASSERT_EQ(stats.exitCode, 0) << stats.err.toStdString();
        EXPECT_TRUE(stats.out.contains("\"totalProjects\": 1")) << stats.out.toStdString();
        EXPECT_TRUE(stats.out.contains("\"totalScripts\": 1"));

        const CliRun exported = runCli({"backup", "export", backup});
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        EXPECT_TRUE(QFile::exists(backup));
        EXPECT_TRUE(QFile::exists(local.home.file("settings.ini"))); // remembers the last backup
    }
    {
        lumora::test::TempHome fresh; // another installation
        // The first import into the empty folder adds both records. The second finds the same ids
        // and skips them, so importing twice makes no duplicates.
        const CliRun merged = runCli({"backup", "import", backup});
        ASSERT_EQ(merged.exitCode, 0) << merged.err.toStdString();
        EXPECT_TRUE(merged.out.contains("imported: 1 projects, 1 scripts")) << merged.out.toStdString();
        const CliRun again = runCli({"backup", "import", backup});
        EXPECT_TRUE(again.out.contains("skipped: 1 projects, 1 scripts")) << again.out.toStdString();
        EXPECT_EQ(runCli({"backup", "import", backup, "--replace"}).exitCode, 0);
    }
}

TEST(Cli, BackupRefusesBadInputAndBadUsage)
{
    // Keeps these commands away from the real data folder of whoever runs the tests.
    lumora::test::TempHome home;
    QTemporaryDir dir;
    // This is valid JSON with a version and nothing else, so the refusal concerns its content, not
    // its syntax.
    const QString forged = lumora::test::writeTestFile(dir.filePath("forged.lumora"), "{\"version\": 3}");
    const CliRun r = runCli({"backup", "import", forged});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_EQ(runCli({"backup", "import"}).exitCode, 64);
    // The same file gives 1 when the arguments are right, so 64 here is the answer to the unknown
    // option.
    EXPECT_EQ(runCli({"backup", "import", forged, "--merge"}).exitCode, 64);
    EXPECT_EQ(runCli({"backup"}).exitCode, 64);
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("backup import FILE [--replace]"));
}

} // namespace

// The search works on the app's database for the data folder's user, and prints the results as JSON.
TEST(Cli, SearchPrintsTheResultsOfTheDataFoldersUser)
{
    lumora::test::LocalDbFixture local;
    qputenv("LUMORA_HOME", local.home.path().toUtf8());
    EXPECT_EQ(runCli({"search", "lamp"}).exitCode, 1) << "no user in a fresh data folder";
    // The search must come from the owner of the project saved next, so this id and the one given
    // to projectRecord have to agree. The search above runs before the id is set, which is why it
    // fails.
    lumora::LocalSettings(local.home.path()).setValue("lumora_anonymous_user_id", "user-1");
    local.writer.saveDocument("projects", lumora::test::projectRecord("project-1", "user-1"));
    lumora::Document doc;
    doc.blocks.push_back(lumora::Block::makeElement("heading", "INT. LIGHTHOUSE - NIGHT"));
    doc.blocks.push_back(lumora::Block::makeElement("action", "The lamp turns. The lamp turns again."));
    lumora::Record script = lumora::test::scriptRecord("script-1");
    script["title"] = "Keeper";
    script["content"] = lumora::serializeDocument(doc).toStdString();
    local.writer.saveDocument("scripts", script);
    local.queue.flush();
    local.db.reset();

    // The query is in capitals and the script has "lamp", so the search ignores case, and
    // matchedText gives the script's spelling rather than the query's.
    const CliRun all = runCli({"search", "LAMP"});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    const nlohmann::json results = nlohmann::json::parse(all.out.toStdString());
    ASSERT_EQ(results.size(), 2u);
    // The 28 at the end equals the offset of the first "lamp" if one character separates the
    // blocks: 23 for the heading, 1 for the separator and 4 for "The ". Changing either text above
    // changes this id.
    EXPECT_EQ(results[0]["id"], "script-script-1-28");
    EXPECT_EQ(results[0]["title"], "INT. LIGHTHOUSE - NIGHT");
    EXPECT_EQ(results[0]["matchedText"], "lamp");
    // Matches are numbered from 1: the action line has "lamp" twice, giving two results, and this
    // is the first.
    EXPECT_EQ(results[0]["matchIndex"], 1);
    EXPECT_EQ(results[0]["scriptTitle"], "Keeper");
    // The limit cuts the two matches down to one; a limit that is not a number is a usage error.
    EXPECT_EQ(nlohmann::json::parse(runCli({"search", "lamp", "--limit", "1"}).out.toStdString()).size(), 1u);
    EXPECT_EQ(runCli({"search", "lamp", "--limit", "none"}).exitCode, 64);
    EXPECT_EQ(runCli({"search"}).exitCode, 64);
    // A search that finds nothing still prints an empty array, so the output can be parsed as
    // JSON.
    EXPECT_EQ(runCli({"search", "x"}).out.trimmed(), "[]");
}
