/*
 * Runs one search from the command line and prints the hits as indented JSON. Arguments and the
 * stored user id are checked before the database is opened, so a wrong call or an unused data
 * folder ends early. The search objects live in an inner block because they are built on the
 * database, which is released before its provider is closed.
 */
#include "shell/cli_search.h"

#include "common/clock.h"
#include "common/error.h"
#include "common/paths.h"
#include "shell/cli_database.h"
#include "kit/local_settings.h"
#include "projects/search_index.h"
#include "projects/search_service.h"
#include "storage/database.h"
#include "storage/database_provider.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace lumora {

namespace {

constexpr int kUsage = 64;
constexpr int kFailed = 1;
constexpr int kDefaultLimit = 30;
const QString kUserKey = QStringLiteral("lumora_anonymous_user_id");

// Returns the exit status so that a caller can print the usage and leave in one statement.
int usage(QTextStream& err)
{
    err << "usage: lumora-cli search TEXT [--limit N]\n";
    return kUsage;
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

nlohmann::ordered_json resultJson(const SearchResult& r)
{
    nlohmann::ordered_json j;
    j["id"] = utf8(r.id);
    j["type"] = utf8(r.type);
    j["scriptId"] = utf8(r.scriptId);
    j["scriptTitle"] = utf8(r.scriptTitle);
    j["projectId"] = utf8(r.projectId);
    j["projectName"] = utf8(r.projectName);
    j["title"] = utf8(r.title);
    j["excerpt"] = utf8(r.excerpt);
    j["matchedText"] = utf8(r.matchedText);
    j["matchIndex"] = r.matchIndex;
    // The key is present for notes alone; readers of the output must not expect it on other types.
    if (r.type == QLatin1String("note"))
        j["inlineMarkId"] = utf8(r.inlineMarkId);
    return j;
}

} // namespace

int runSearchCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    int limit = kDefaultLimit;
    // args[0] is the text, so the option has to follow it: TEXT --limit 5 makes three arguments. A
    // limit of 0, -1 or "abc" gets the usage text.
    if (args.size() == 3 && args[1] == QLatin1String("--limit")) {
        bool ok = false;
        limit = args[2].toInt(&ok);
        if (!ok || limit < 1)
            return usage(err);
    } else if (args.size() != 1) {
        return usage(err);
    }
    // The search runs for this id, so without one there is nobody to search for.
    const QString userId = LocalSettings(userDataDir()).value(kUserKey);
    if (userId.isEmpty()) {
        err << "lumora-cli: this data folder has no user yet (start Lumora once)\n";
        return kFailed;
    }
    SystemClock clock;
    DatabaseProvider provider(clock);
    std::shared_ptr<Database> db = openAppDatabase(provider, err);
    if (!db)
        return kFailed;
    {
        SearchIndex index(*db);
        const SearchService service(*db, index);
        nlohmann::ordered_json results = nlohmann::ordered_json::array();
        for (const SearchResult& r : service.search({args[0], userId, limit, {}}))
            results.push_back(resultJson(r));
        out << QString::fromStdString(results.dump(2)) << "\n";
    }
    // The index and service are gone by now; our reference to the database goes next, and the
    // provider closes last.
    db.reset();
    provider.close();
    return 0;
}

} // namespace lumora
