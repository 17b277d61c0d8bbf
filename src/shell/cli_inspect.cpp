#include "shell/cli_inspect.h"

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
    if (scene.excerpt)
        r["excerpt"] = *scene.excerpt;
    r["documentOrder"] = scene.documentOrder;
    r["characters"] = Record::array();
    for (const SceneCharacter& c : scene.characters)
        r["characters"].push_back(Record{{"id", c.id}, {"name", c.name}, {"color", c.color}});
    return r;
}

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

} // namespace

int runInspectCommand(const QStringList& args, const ScreenplayReader& read, QTextStream& out, QTextStream& err)
{
    QString file;
    QString scriptId = INSPECT_DEFAULT_SCRIPT_ID;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--script-id")) {
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty()) {
                err << "lumora-cli: --script-id needs an id\n";
                return 64;
            }
            scriptId = args[++i].trimmed();
        } else if (file.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            file = args[i];
        } else {
            err << "lumora-cli: inspect: unexpected argument " << args[i] << "\n";
            return 64;
        }
    }
    if (file.isEmpty()) {
        err << "usage: lumora-cli inspect FILE [--script-id ID]\n";
        return 64;
    }
    const std::optional<QString> text = read(file);
    if (!text)
        return 1;
    const ScriptEntities entities = calculateEntities(*text, scriptId);
    out << QString::fromStdString(inspectJson(scriptId, entities).dump(2)) << "\n";
    return 0;
}

} // namespace lumora
