/*
 * Tests the inspect and stats commands in two ways: called directly with a fake file reader and
 * string-backed streams, and started as the real command line program on a Fountain fixture. The
 * direct calls cover exact JSON, argument errors and empty input without touching the disk. Both
 * commands share one signature, so a single helper runs either and returns its status and both
 * outputs. The process tests then confirm that a real file gives the expected scenes, names and
 * word counts.
 */
#include "shell/cli_inspect.h"

#include "editor/document.h"
#include "editor/entity_extraction.h"
#include "storage/record.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

struct Inspected {
    int status;
    QString out;
    QString err;
};

using Command = int (*)(const QStringList&, const ScreenplayReader&, QTextStream&, QTextStream&);

// Runs one command in this process. The reader ignores the path it is given and returns fileText,
// so the file name in args is only a label; nullopt plays a file that cannot be read.
Inspected inspect(const QStringList& args, const std::optional<QString>& fileText, Command command = runInspectCommand)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status = command(
        args, [&](const QString&) { return fileText; }, outStream, errStream);
    // Both streams are flushed before the strings are copied into the result, so the copies hold
    // all that the command wrote.
    outStream.flush();
    errStream.flush();
    return {status, out, err};
}

// Builds one outline entry, one scene and two cues. The heading is block 1 counted from 0, which
// is the documentOrder expected for the scene, and the (V.O.) on the first cue must not become
// part of the character's name.
QString sampleDocument()
{
    Document doc;
    doc.blocks.push_back(Block::makeOutline(1, QStringLiteral("# Act one")));
    doc.blocks.push_back(Block::makeElement(QStringLiteral("heading"), QStringLiteral("INT. KITCHEN - DAY")));
    doc.blocks.push_back(Block::makeElement(QStringLiteral("action"), QStringLiteral("Steam rises.")));
    doc.blocks.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("JOHN (V.O.)")));
    doc.blocks.push_back(Block::makeElement(QStringLiteral("character"), QStringLiteral("NARRATOR")));
    return serializeDocument(doc);
}

TEST(CliInspect, PrintsTheDerivedListsWithIdsAndColours)
{
    const Inspected r = inspect({"script.json", "--script-id", "abc"}, sampleDocument());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const Record json = Record::parse(r.out.toStdString());
    EXPECT_EQ(json["scriptId"], "abc");
    ASSERT_EQ(json["scenes"].size(), 1u);
    const Record& scene = json["scenes"][0];
    EXPECT_EQ(scene["id"].get<QString>(), sceneEntityId("abc", 1, "INT. KITCHEN - DAY"));
    EXPECT_EQ(scene["number"], 1);
    EXPECT_EQ(scene["documentOrder"], 1);
    EXPECT_EQ(scene["excerpt"], "Steam rises.");
    // The scene must refer to JOHN by the same id as the top-level character list, or the two
    // lists could not be joined.
    EXPECT_EQ(scene["characters"][0]["id"], "char-6d7100c2-451");
    ASSERT_EQ(json["outlines"].size(), 1u);
    EXPECT_EQ(json["outlines"][0]["title"], "Act one");
    EXPECT_EQ(json["outlines"][0]["level"], 1);
    ASSERT_EQ(json["characters"].size(), 2u);
    // The whole record is compared, so an additional key fails the test as well as a wrong value.
    EXPECT_EQ(json["characters"][0], (Record{{"id", "char-6d7100c2-451"}, {"name", "JOHN"}, {"color", "amber"}}));
    EXPECT_EQ(json["characters"][1]["color"], "cyan");
    EXPECT_EQ(json["locations"][0]["name"], "KITCHEN");
    EXPECT_FALSE(json.contains("props"));
}

TEST(CliInspect, RefusesBadArgumentsAndUnreadableFiles)
{
    // The argument cases supply a readable file, so their status 64 can only come from the
    // arguments. The last case has valid arguments and no readable file, and expects 1.
    const struct {
        const char* name;
        QStringList args;
        std::optional<QString> file;
        int status;
        const char* err;
    } cases[] = {
        {"no file", {}, QString(), 64, "usage: lumora-cli inspect FILE"},
        {"script id without value", {"a.json", "--script-id"}, QString(), 64, "--script-id needs an id"},
        {"two files", {"a.json", "b.json"}, QString(), 64, "unexpected argument b.json"},
        {"unknown option", {"a.json", "--pages"}, QString(), 64, "unexpected argument --pages"},
        {"unreadable file", {"a.json"}, std::nullopt, 1, ""},
    };
    for (const auto& [commandName, command] : {std::pair{"inspect", &runInspectCommand}, std::pair{"stats", &runStatsCommand}}) {
        for (const auto& c : cases) {
            // Names the command and the case in a failure message, for example "stats: two files".
            SCOPED_TRACE(std::string(commandName) + ": " + c.name);
            const Inspected r = inspect(c.args, c.file, command);
            EXPECT_EQ(r.status, c.status);
            // The table is worded for inspect. For stats the command name is swapped, so the first
            // row expects "usage: lumora-cli stats FILE"; the other messages do not contain the
            // word and stay as they are.
            EXPECT_TRUE(r.err.contains(QLatin1String(c.err).toString().replace(QLatin1String("inspect"), QLatin1String(commandName))))
                << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
    // An empty document has empty lists, under the default script id.
    const Inspected empty = inspect({"a.json"}, QString());
    ASSERT_EQ(empty.status, 0);
    EXPECT_EQ(Record::parse(empty.out.toStdString())["scriptId"], "script");
}

TEST(CliStats, PrintsTheStatisticsRecordOfTheDerivedLists)
{
    const Inspected r = inspect({"script.json", "--script-id", "abc"}, sampleDocument(), runStatsCommand);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const Record json = Record::parse(r.out.toStdString());
    // Collecting the keys into a list checks their order as well as their presence. The expected
    // order is not alphabetical, so the record has to keep the order in which its keys were added.
    QStringList keys;
    for (const auto& [key, value] : json.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, (QStringList{"totalWords", "totalPages", "estimatedRuntime", "totalScenes", "averageSceneLength",
                                 "longestScene", "shortestScene", "dialogueWords", "actionWords", "dialoguePercentage",
                                 "actionPercentage", "elementTypeStats", "totalCharacters", "characterDialogueStats",
                                 "topCharactersByDialogue", "totalLocations", "locationStats", "topLocations"}));
    // The outline entry's "# Act one" counts as action beside "Steam rises."; the cues hold no dialogue.
    EXPECT_EQ(json["totalWords"], 5);
    EXPECT_EQ(json["totalPages"], 1);
    EXPECT_EQ(json["totalScenes"], 1);
    // The scene has only the two words of "Steam rises."; the total of 5 adds the three pieces of
    // "# Act one", which stands before the heading.
    EXPECT_EQ(json["longestScene"], (Record{{"title", "INT. KITCHEN - DAY"}, {"wordCount", 2}}));
    // A character with no dialogue is still listed, and the percentage is 0 although the script's
    // dialogue total, its divisor, is also zero.
    EXPECT_EQ(json["characterDialogueStats"][0],
              (Record{{"id", "char-6d7100c2-451"}, {"name", "JOHN"}, {"dialogueCount", 0}, {"wordCount", 0},
                      {"percentage", 0}, {"color", "amber"}}));
    EXPECT_EQ(json["locationStats"][0]["sceneCount"], 1);

    // With no scenes there is no longest one: the key stays in the record, with null as its value.
    const Inspected empty = inspect({"empty.json"}, QString(), runStatsCommand);
    ASSERT_EQ(empty.status, 0);
    EXPECT_TRUE(Record::parse(empty.out.toStdString())["longestScene"].is_null());
}

TEST(CliInspect, RunsOnAFountainFileAsItsOwnProcess)
{
    QProcess p;
    p.start(QStringLiteral(LUMORA_CLI_PATH),
            {"inspect", QStringLiteral(LUMORA_FIXTURES_DIR "/formats/short_script.fountain"), "--script-id", "ferry"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const Record json = Record::parse(p.readAllStandardOutput().toStdString());
    // Stops the test here if the list is empty, because the next checks index its first element.
    ASSERT_GE(json["scenes"].size(), 1u);
    EXPECT_EQ(json["scenes"][0]["title"], "EXT. HARBOUR - DAWN");
    EXPECT_EQ(json["locations"][0]["name"], "HARBOUR");
    QStringList names;
    for (const Record& c : json["characters"])
        names.append(c["name"].get<QString>());
    EXPECT_EQ(names, (QStringList{"NELL", "ODE"}));
}

TEST(CliStats, RunsOnAFountainFileAsItsOwnProcess)
{
    QProcess p;
    p.start(QStringLiteral(LUMORA_CLI_PATH), {"stats", QStringLiteral(LUMORA_FIXTURES_DIR "/formats/short_script.fountain")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const Record json = Record::parse(p.readAllStandardOutput().toStdString());
    EXPECT_EQ(json["totalScenes"], 2);
    EXPECT_EQ(json["totalPages"], 1);
    QStringList speakers;
    // Name and count are joined into one string, so a single comparison checks the speakers, their
    // words and their order.
    for (const Record& c : json["characterDialogueStats"])
        speakers.append(c["name"].get<QString>() + QLatin1Char(':') + QString::number(c["wordCount"].get<int>()));
    EXPECT_EQ(speakers, (QStringList{"NELL:3", "ODE:3"}));
}

} // namespace
