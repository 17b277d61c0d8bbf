/*
 * Turns REST requests into single parameterised SQL statements, each run in a transaction under
 * the caller's database role. Two tables drive the work: the callable functions with their
 * parameter types, and the profile columns. Names in a request are looked up there, and the SQL is
 * put together from the tables' own text while values travel as parameters. Once the caller is
 * resolved through the gateway, the statement runs inside guarded(), which turns database errors
 * into HTTP statuses. The database builds the JSON of a result, so its text is parsed here only
 * when the client asks for a single object.
 */
#include "rest_api.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>

#include "http_util.h"

namespace lumora::devserver {
namespace {

using Type = nlohmann::json::value_t;

struct RpcParam {
    const char *name;
    Type type;
    // When set, a JSON null passes sameType() and reaches the function as SQL NULL. Of the
    // parameters below, p_after alone uses it.
    bool nullable = false;
};

// The callable functions, each with its parameters and the one statement that calls it. A name may
// come more than once: the body's parameters choose the form, as PostgREST chooses an overload.
struct RpcFunction {
    std::string_view name;
    std::array<RpcParam, 4> params;
    // Must equal the number of filled entries in params: the unused slots hold a null name, which
    // the loop in rpc() must not reach.
    std::size_t paramCount;
    const char *sql;
};

// The casts give the parameters their SQL types, because rpc() hands numbers, arrays and objects
// over as text. Forms that share a name must differ in paramCount, since rpc() tells them apart by
// count; with equal counts the later entry would win.
const std::array<RpcFunction, 4> kFunctions{{
    {"get_changes_since",
     {{{"p_user_id", Type::string}, {"p_since_timestamp", Type::string}}},
     2,
     "select public.get_changes_since($1::text, $2::timestamptz)"},
    {"get_changes_since",
     {{{"p_user_id", Type::string},
       {"p_since_timestamp", Type::string},
       {"p_page_size", Type::number_integer},
       {"p_after", Type::object, true}}},
     4,
     "select public.get_changes_since($1::text, $2::timestamptz, $3::integer, $4::jsonb)"},
    {"bulk_upsert_with_conflict_resolution",
     {{{"p_table_name", Type::string}, {"p_data", Type::array}}},
     2,
     "select public.bulk_upsert_with_conflict_resolution($1::text, $2::jsonb)"},
    {"bulk_delete",
     {{{"p_table_name", Type::string}, {"p_ids", Type::array}}},
     2,
     "select public.bulk_delete($1::text, array(select jsonb_array_elements_text($2::jsonb)))"},
}};

// The profile columns a client may name, each mapped to fixed SQL text.
struct ProfileColumn {
    std::string_view name;
    bool writable;
    // Appended to the placeholder in patchProfiles(), so the database converts the text and
    // reports a malformed value itself.
    const char *cast;
};
const std::array<ProfileColumn, 4> kProfileColumns{{
    {"id", false, "uuid"},
    {"name", true, "text"},
    {"avatar_url", true, "text"},
    {"updated_at", true, "timestamptz"},
}};

// The match is exact and case-sensitive, and an empty name finds nothing. The pointer refers into
// the static table, so a ProfileQuery can keep it.
const ProfileColumn *profileColumn(std::string_view name) {
    for (const auto &column : kProfileColumns)
        if (column.name == name)
            return &column;
    return nullptr;
}

bool sameType(const nlohmann::json &value, const RpcParam &param) {
    if (param.nullable && value.is_null())
        return true;
    // The JSON parser stores 100 as an unsigned and -100 as a signed integer, so comparing type()
    // would refuse the ordinary positive page size. A value such as 1.0 is a float and is still
    // refused.
    if (param.type == Type::number_integer)
        return value.is_number_integer();
    return value.type() == param.type;
}

std::string notFound(std::string_view function) {
    return "Could not find the function public." + excerpt(std::string(function)) +
           " with the given parameters in the schema cache";
}

// PostgREST's statuses for database errors.
int statusFor(const DbError &e, bool signedIn) {
    const std::string &s = e.sqlstate();
    // Missing privilege: a caller who is not signed in gets 401, as signing in may help; for a
    // signed-in one it is 403.
    if (s == "42501")
        return signedIn ? 403 : 401;
    // Must come before the test for class 23 below, which would turn these into 400. A duplicate
    // key (23505) gives 409, while a null in a required column (23502) falls through to 400.
    if (s == "23503" || s == "23505")
        return 409;
    if (s.rfind("22", 0) == 0 || s.rfind("23", 0) == 0 || s == "P0001")
        return 400;
    if (s == "42883")
        return 404;
    // PostgreSQL cancels a statement with this code when the statement timeout runs out, hence a
    // timeout status.
    if (s == "57014")
        return 504;
    if (s.rfind("53", 0) == 0)
        return 503;
    return 500;
}

struct ProfileQuery {
    // Unset means no filter: GET then covers every row the caller may see, and PATCH refuses to
    // run.
    std::optional<std::string> id;
    std::vector<const ProfileColumn *> select;
    // Non-empty when the query was refused; the other fields may then be half filled and must not
    // be used.
    std::string problem;
};

ProfileQuery parseProfileQuery(const httplib::Request &req) {
    ProfileQuery query;
    for (const auto &[key, value] : req.params) {
        if (key == "id") {
            if (value.rfind("eq.", 0) != 0) {
                query.problem = "only the filter id=eq.<id> is supported";
                return query;
            }
            query.id = value.substr(3);
        } else if (key == "select") {
            if (value == "*")
                continue;
            std::size_t start = 0;
            // For "id,name" the first pass takes 0 to 2, the second 3 to 7, and start becomes 8,
            // past the size of 7. The <= gives "id," one more pass with an empty name, so a
            // trailing comma is refused like an unknown column.
            while (start <= value.size()) {
                const auto end = std::min(value.find(',', start), value.size());
                const auto *column = profileColumn(std::string_view(value).substr(start, end - start));
                if (!column) {
                    query.problem = "select names a column profiles does not have";
                    return query;
                }
                query.select.push_back(column);
                start = end + 1;
            }
        } else {
            query.problem = "unsupported query parameter: " + excerpt(key);
            return query;
        }
    }
    // Without a select parameter, or with select=*, the list is still empty and stands for all
    // columns. The SQL built later can therefore count on at least one column.
    if (query.select.empty())
        for (const auto &column : kProfileColumns)
            query.select.push_back(&column);
    return query;
}

// For id and name this gives jsonb_build_object('id', p.id, 'name', p.name). The statement around
// it must therefore call its row source p, as both users of this function do.
std::string profileJsonSql(const std::vector<const ProfileColumn *> &columns) {
    std::string sql = "jsonb_build_object(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string name(columns[i]->name);
        sql += (i ? ", '" : "'") + name + "', p." + name;
    }
    return sql + ")";
}

bool wantsSingleObject(const httplib::Request &req) {
    return header(req, "Accept").find("application/vnd.pgrst.object+json") != std::string::npos;
}

// Expects rowsJson to be a JSON array, even for one row. A list goes out as the database wrote it;
// for a single object the array is unwrapped.
void replyRows(const httplib::Request &req, httplib::Response &res, int status, const std::string &rowsJson) {
    if (!wantsSingleObject(req))
        return replyRawJson(res, status, rowsJson);
    const auto rows = nlohmann::json::parse(rowsJson);
    if (rows.size() != 1)
        return replyJson(res, 406, restError("PGRST116", "JSON object requested, multiple (or no) rows returned",
                                             "The result contains " + std::to_string(rows.size()) + " rows"));
    replyJson(res, status, rows[0]);
}

}  // namespace

// On nullopt the error response has already been written, so the handler must return without
// touching res. Failures of the database are told apart from a refused caller: 503 against 401.
std::optional<Caller> RestApi::caller(const httplib::Request &req, httplib::Response &res) {
    try {
        CallerCheck check = m_gateway.caller(req);
        if (check.problem != CallerCheck::Problem::None) {
            replyJson(res, 401, restError("PGRST301", check.message()));
            return std::nullopt;
        }
        return check.caller;
    } catch (const DbBusy &) {
        replyJson(res, 503, restError("PGRST000", "Database busy, try again"));
    } catch (const DbError &) {
        replyJson(res, 503, restError("PGRST000", "Database unavailable"));
    }
    return std::nullopt;
}

// Runs handler and answers in its place when the database fails; other exceptions pass through to
// the server's exception handler. The template can be defined here because its users are all in
// this file.
template <typename Handler>
void RestApi::guarded(const Caller &caller, httplib::Response &res, Handler &&handler) {
    try {
        handler();
    } catch (const DbBusy &) {
        replyJson(res, 503, restError("PGRST000", "Database busy, try again"));
    } catch (const DbError &e) {
        // Tested before the SQLSTATE is mapped, so that a lost connection becomes a 503 with a
        // fixed text.
        if (e.connectionLost())
            return replyJson(res, 503, restError("PGRST000", "Database unavailable"));
        const int status = statusFor(e, caller.signedIn());
        // 500 is what statusFor() falls back to, so the log receives the errors that have no
        // status of their own.
        if (status == 500)
            std::cerr << "[Devserver] Database error " << e.sqlstate() << ": " << e.what() << "\n";
        replyJson(res, status, restError(e.sqlstate(), e.what(), e.detail(), e.hint()));
    }
}

void RestApi::rpc(const httplib::Request &req, httplib::Response &res) {
    const std::string name = req.matches[1];
    const auto named = [&](const RpcFunction &f) { return f.name == name; };
    // Settled from the table alone, so an unknown name costs no database work.
    if (std::none_of(kFunctions.begin(), kFunctions.end(), named))
        return replyJson(res, 404, restError("PGRST202", notFound(name)));
    // The caller first: nothing of an unknown caller's body is parsed or written out again.
    const auto who = caller(req, res);
    if (!who)
        return;
    const auto body = parseBody(req);
    if (!body || !body->is_object())
        return replyJson(res, 400, restError("PGRST102", "The request body is not a JSON object"));
    const RpcFunction *function = nullptr;
    // For get_changes_since, a body with two keys picks the first form and one with four the
    // second; three keys match neither and end in 404.
    for (const auto &f : kFunctions)
        if (named(f) && f.paramCount == body->size())
            function = &f;
    if (!function)
        return replyJson(res, 404, restError("PGRST202", notFound(name)));
    std::vector<Param> params;
    for (std::size_t i = 0; i < function->paramCount; ++i) {
        const RpcParam &param = function->params[i];
        const auto it = body->find(param.name);
        // Keys of a JSON object are unique and the counts are equal, so once each parameter has
        // been found the body cannot hold an extra key. A misspelt name ends here.
        if (it == body->end())
            return replyJson(res, 404, restError("PGRST202", notFound(name)));
        if (!sameType(*it, param))
            return replyJson(res, 400, restError("22023", std::string(param.name) + " has the wrong type"));
        // A string is passed without its JSON quotes; other values go as JSON text, so 200 becomes
        // "200" and an array "[...]", ready for the casts in the statement.
        params.push_back(it->is_null() ? Param() : it->is_string() ? Param(it->get<std::string>()) : Param(it->dump()));
    }
    guarded(*who, res, [&] {
        const Rows result = m_db.transaction(who->dbRole(), [&](Transaction &tx) { return tx.exec(function->sql, params); });
        replyRawJson(res, 200, result.isNull(0, 0) ? "null" : result.text(0, 0));
    });
}

void RestApi::getProfiles(const httplib::Request &req, httplib::Response &res) {
    const ProfileQuery query = parseProfileQuery(req);
    if (!query.problem.empty())
        return replyJson(res, 400, restError("PGRST100", query.problem));
    const auto who = caller(req, res);
    if (!who)
        return;
    // jsonb_agg over no rows yields NULL, which coalesce turns into an empty array. The statement
    // thus returns exactly one row with one value, whatever the filter finds.
    const std::string sql = "select coalesce(jsonb_agg(" + profileJsonSql(query.select) +
                            " order by p.id), '[]'::jsonb) from public.profiles p" +
                            (query.id ? " where p.id = $1::uuid" : "");
    guarded(*who, res, [&] {
        const Rows rows = m_db.transaction(who->dbRole(), [&](Transaction &tx) {
            return query.id ? tx.exec(sql, {*query.id}) : tx.exec(sql);
        });
        replyRows(req, res, 200, rows.text(0, 0));
    });
}

void RestApi::patchProfiles(const httplib::Request &req, httplib::Response &res) {
    const ProfileQuery query = parseProfileQuery(req);
    if (!query.problem.empty())
        return replyJson(res, 400, restError("PGRST100", query.problem));
    if (!query.id)
        return replyJson(res, 400, restError("PGRST100", "PATCH needs the filter id=eq.<id>"));
    const auto who = caller(req, res);
    if (!who)
        return;
    const auto body = parseBody(req);
    if (!body || !body->is_object() || body->empty())
        return replyJson(res, 400, restError("PGRST102", "The request body must be a JSON object of columns"));
    // The id takes $1, so the columns start at $2. A body with avatar_url and name gives
    // "avatar_url = $2::text, name = $3::text"; the number is the size of params just after the
    // push.
    std::vector<Param> params{*query.id};
    std::string assignments;
    for (const auto &[key, value] : body->items()) {
        const ProfileColumn *column = profileColumn(key);
        if (!column || !column->writable)
            return replyJson(res, 400, restError("PGRST204", "Column " + excerpt(key) + " of profiles cannot be written"));
        if (!value.is_string() && !value.is_null())
            return replyJson(res, 400, restError("22023", "Column " + excerpt(key) + " takes text"));
        params.push_back(value.is_null() ? Param() : Param(value.get<std::string>()));
        assignments += (assignments.empty() ? "" : ", ") + std::string(column->name) + " = $" +
                       std::to_string(params.size()) + "::" + column->cast;
    }
    // The update sits in a CTE so that one statement both changes the row and returns its new
    // values as JSON. If no row matches, or none is visible to the caller, the result is an empty
    // array.
    const std::string sql = "with changed as (update public.profiles p set " + assignments +
                            " where p.id = $1::uuid returning p.*) select coalesce(jsonb_agg(" +
                            profileJsonSql(query.select) + "), '[]'::jsonb) from changed p";
    guarded(*who, res, [&] {
        const Rows rows = m_db.transaction(who->dbRole(), [&](Transaction &tx) { return tx.exec(sql, params); });
        // Without this preference the client gets 204 and no body, also when no row matched.
        if (header(req, "Prefer").find("return=representation") == std::string::npos) {
            res.status = 204;
            return;
        }
        replyRows(req, res, 200, rows.text(0, 0));
    });
}

}  // namespace lumora::devserver
