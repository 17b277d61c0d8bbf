/*
 * Turns a screenplay file into JSON for the inspect and stats commands. Both go through
 * runOnDerivedLists, which parses the arguments, reads the text with the reader it is given,
 * derives the entities and hands all of it to a print function. For inspect that function writes
 * out the entities themselves, while for stats it computes statistics from them and the text. The
 * status is 64 for bad arguments and 1 when the file cannot be read.
 */
#include "shell/cli_inspect.h"

#include "analysis/script_statistics_json.h"
#include "editor/entity_extraction.h"
#include "storage/record.h"

namespace lumora {

namespace {

Record sceneJson(const SceneEntity& scene)
{
    Record r = Record::object();
    r["id"] = scene.id;
    r["number"] = scene.number;
    r["title"] = scene.title;
    // A scene without an excerpt has no such key at all, rather than a null, so whoever reads the
    // JSON must test for it.
    if (scene.excerpt)
        r["excerpt"] = *scene.excerpt;
    r["documentOrder"] = scene.documentOrder;
    r["characters"] = Record::array();
    for (const SceneCharacter& c : scene.characters)
        r["characters"].push_back(Record{{"id", c.id}, {"name", c.name}, {"color", c.color}});
    return r;
}

// Works for element types with id, name and color members, here characters and locations. The
// result starts as an array, so an empty list still prints as a list.
template <typename T>
Record namedList(const QList<T>& list)
{
    Record out = Record::array();
    for (const T& e : list)
        out.push_back(Record{{"id", e.id}, {"name", e.name}, {"color", e.color}});
    return out;
}

Record inspectJson(const QString& scriptId, const ScriptEntities& e)
{
    Record r = Record::object();
    r["scriptId"] = scriptId;
    r["scenes"] = Record::array();
    for (const SceneEntity& s : e.scenes)
        r["scenes"].push_back(sceneJson(s));
    r["outlines"] = Record::array();
    for (const OutlineEntity& o : e.outlines)
        r["outlines"].push_back(
            Record{{"id", o.id}, {"level", o.level}, {"title", o.title}, {"documentOrder", o.documentOrder}});
    r["characters"] = namedList(e.characters);
    r["locations"] = namedList(e.locations);
    return r;
}

// FILE [--script-id ID]: the file and the script id, or the exit status after saying what is wrong.
struct FileArgs {
    QString file;
    QString scriptId = INSPECT_DEFAULT_SCRIPT_ID;
};

std::optional<FileArgs> parseFileArgs(const char* command, const QStringList& args, QTextStream& err)
{
    FileArgs parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--script-id")) {
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty()) {
                err << "lumora-cli: --script-id needs an id\n";
                return std::nullopt;
            }
            // ++i steps over the value: for --script-id abc play.fdx, abc is taken at index 1 and
            // the loop goes on with the file at index 2. If the flag is repeated, the last id
            // wins.
            parsed.scriptId = args[++i].trimmed();
        } else if (parsed.file.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            parsed.file = args[i];
        } else {
            // Reached by an unknown option starting with -- and by a second file name.
            err << "lumora-cli: " << command << ": unexpected argument " << args[i] << "\n";
            return std::nullopt;
        }
    }
    if (parsed.file.isEmpty()) {
        err << "usage: lumora-cli " << command << " FILE [--script-id ID]\n";
        return std::nullopt;
    }
    return parsed;
}

// Reads the file and derives its lists as the editor would for that script, then prints what `print`
// makes of them.
int runOnDerivedLists(const char* command, const QStringList& args, const ScreenplayReader& read, QTextStream& out,
                      QTextStream& err,
                      const std::function<Record(const QString& scriptId, const QString& text, const ScriptEntities&)>& print)
{
    const std::optional<FileArgs> parsed = parseFileArgs(command, args, err);
    if (!parsed)
        return 64;
    const std::optional<QString> text = read(parsed->file);
    if (!text)
        return 1;
    // The script id goes into the derivation, so the same file can give other entity ids under
    // another script id.
    const ScriptEntities entities = calculateEntities(*text, parsed->scriptId);
    out << QString::fromStdString(print(parsed->scriptId, *text, entities).dump(2)) << "\n";
    return 0;
}

} // namespace

int runInspectCommand(const QStringList& args, const ScreenplayReader& read, QTextStream& out, QTextStream& err)
{
    return runOnDerivedLists("inspect", args, read, out, err,
                             [](const QString& scriptId, const QString&, const ScriptEntities& e) { return inspectJson(scriptId, e); });
}

int runStatsCommand(const QStringList& args, const ScreenplayReader& read, QTextStream& out, QTextStream& err)
{
    return runOnDerivedLists("stats", args, read, out, err, [](const QString&, const QString& text, const ScriptEntities& e) {
        return scriptStatisticsJson(computeScriptStatistics(text, e.scenes, e.characters, e.locations));
    });
}

} // namespace lumora
