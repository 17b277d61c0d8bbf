#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

namespace lumora::test::backend {

using nlohmann::json;

// The throwaway backend the CTest fixture started (scripts/backend.sh), as the tests see it:
// its public URL and key, and the secrets a test needs to forge tokens and look into the database.
struct BackendConfig {
    std::string url;
    std::string host;
    int port = 0;
    std::string key;
    std::string jwtSecret;
    std::string devserverDatabaseUrl;
    std::string adminDatabaseUrl;
    std::map<std::string, std::string> privateEnv;  // every line of the private settings file
};

// Loads the fixture's settings once per process; a test fails when they cannot be read.
const BackendConfig &backend();

struct Reply {
    int status = 0;  // 0: no answer at all
    json body;       // null when the answer is empty or not JSON
    std::string raw;
    httplib::Headers headers;
};

// An HTTP client that speaks to one devserver with its `apikey`.
class Api {
public:
    Api();  // the fixture's devserver
    Api(const std::string &host, int port, std::string key);

    Reply send(const std::string &method, const std::string &path, const std::string &body,
               const std::string &token = {}, httplib::Headers headers = {});
    Reply post(const std::string &path, const json &body, const std::string &token = {},
               httplib::Headers headers = {}) {
        return send("POST", path, body.dump(), token, std::move(headers));
    }
    Reply get(const std::string &path, const std::string &token = {}, httplib::Headers headers = {}) {
        return send("GET", path, {}, token, std::move(headers));
    }

    // Sends the raw request without any apikey header.
    Reply sendWithoutKey(const std::string &method, const std::string &path, const std::string &body);

private:
    std::string m_host;
    int m_port;
    std::string m_key;
};

struct Account {
    std::string email;
    std::string password;
    std::string userId;
    std::string accessToken;
    std::string refreshToken;
};

// A new, confirmed account on the fixture's devserver; each call gets a fresh e-mail address.
Account signUp(Api &api, const std::string &name = "Writer");
std::string uniqueEmail();
// A unique record id with the given prefix ("project" -> "project-1a2b...").
std::string uniqueId(const std::string &prefix);

Reply rpc(Api &api, const Account &who, const std::string &function, const json &params);
// bulk_upsert_with_conflict_resolution, expecting HTTP 200.
json upsert(Api &api, const Account &who, const std::string &table, const json &rows);
json pull(Api &api, const Account &who, const std::string &since = "1970-01-01T00:00:00Z");

std::int64_t nowMs();

// Rows as a client sends them: every column a new row needs.
json projectRow(const std::string &id, const std::string &userId, std::int64_t modified);
json scriptRow(const std::string &id, const std::string &projectId, std::int64_t modified);
json sceneRow(const std::string &id, const std::string &scriptId, std::int64_t modified, int number = 1);

// A superuser connection to the fixture's database, for looking behind the API.
class AdminDb {
public:
    AdminDb();
    ~AdminDb();
    AdminDb(const AdminDb &) = delete;
    AdminDb &operator=(const AdminDb &) = delete;

    // The first column of the first row as text; nullopt for no row or SQL NULL. Fails the test
    // on an SQL error.
    std::optional<std::string> scalar(const std::string &sql, const std::vector<std::string> &params = {});
    long long count(const std::string &sql, const std::vector<std::string> &params = {});

private:
    PGconn *m_connection = nullptr;
};

// An HS256 token signed with `secret`, written independently of the server's own code.
std::string signToken(const json &claims, const std::string &secret);
std::string signTokenWithHeader(const json &header, const json &claims, const std::string &secret);
std::string base64Url(const std::string &bytes);

}  // namespace lumora::test::backend
