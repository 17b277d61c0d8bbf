/*
 * Finds the running test backend, loads its settings once, and builds the tests' HTTP, database
 * and token helpers on them. A state file leads to a run directory, whose private settings file
 * supplies the address, key and secrets. The default `Api` and `AdminDb` get their address through
 * `backend()`, so the first use of either can trigger the load. `Api` requests end in `perform()`,
 * which reports a transport failure as status 0. Helpers such as `signUp()` and `upsert()` record
 * a test failure on a status other than 200 but still return, so the caller goes on with whatever
 * came back.
 */
#include "backend_env.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace lumora::test::backend {
namespace {

// A file that cannot be opened gives an empty map, the same as an empty file; callers notice only
// by the names they miss. When a name occurs twice, the later line wins.
std::map<std::string, std::string> readEnvFile(const std::filesystem::path &path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Finding '=' proves the line is not empty, so `line[0]` can be read. Only the first '='
        // splits: `A=b=c` gives `A` the value `b=c`. Quotes and spaces stay in the value.
        if (eq != std::string::npos && line[0] != '#')
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Started by this process when it runs outside CTest (no fixture named in the environment), and
// stopped again at exit.
class OwnBackend : public ::testing::Environment {
public:
    // `s_state` is set only by a successful `start()`, so a backend that came from CTest is left
    // running for its fixture to stop.
    void TearDown() override {
        if (!s_state.empty())
            std::system(("bash '" LUMORA_REPO_DIR "/scripts/backend.sh' stop --state '" + s_state + "' --env-file '" +
                         s_state + ".env' >/dev/null 2>&1")
                            .c_str());
    }
    // The process id in the directory name keeps test binaries that run side by side from sharing
    // a state file.
    static std::string start() {
        const auto dir = std::filesystem::temp_directory_path() / ("lumora-backend-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        s_state = (dir / "backend.state").string();
        const std::string command = "bash '" LUMORA_REPO_DIR "/scripts/backend.sh' start --state '" + s_state +
                                    "' --env-file '" + s_state + ".env' --devserver '" LUMORA_DEVSERVER_BIN
                                    "' >/dev/null";
        // Clearing the path tells both sides at once: `loadConfig()` returns an empty config, and
        // `TearDown()` has nothing to stop.
        if (std::system(command.c_str()) != 0)
            s_state.clear();
        return s_state;
    }
    // Static because `loadConfig()` calls `start()` without the instance that GoogleTest holds.
    static inline std::string s_state;
};

// Registered during static initialisation, before the tests run, and owned by GoogleTest from then
// on. This starts no backend; that waits until `loadConfig()` needs one.
[[maybe_unused]] ::testing::Environment *const ownBackend = ::testing::AddGlobalTestEnvironment(new OwnBackend);

// Each early return hands back a config with an empty URL and port 0, which `backend()` reports as
// a test failure.
BackendConfig loadConfig() {
    BackendConfig config;
    std::string state;
    // A variable that is set but empty still counts as set: no backend is started and the config
    // stays empty.
    if (const char *fromCtest = std::getenv("LUMORA_TEST_BACKEND_STATE"))
        state = fromCtest;
    else
        state = OwnBackend::start();
    if (state.empty())
        return config;
    const auto stateValues = readEnvFile(state);
    const auto runDir = stateValues.find("LUMORA_BACKEND_RUN_DIR");
    if (runDir == stateValues.end())
        return config;
    config.privateEnv = readEnvFile(std::filesystem::path(runDir->second) / "backend.private.env");
    // A missing name becomes an empty string, so absent and empty settings look alike to the
    // checks in `backend()`.
    auto value = [&](const char *name) {
        const auto it = config.privateEnv.find(name);
        return it == config.privateEnv.end() ? std::string() : it->second;
    };
    config.url = value("LUMORA_BACKEND_URL");
    config.key = value("LUMORA_DEVSERVER_PUBLISHABLE_KEY");
    config.jwtSecret = value("LUMORA_DEVSERVER_JWT_SECRET");
    config.devserverDatabaseUrl = value("LUMORA_DEVSERVER_DATABASE_URL");
    config.adminDatabaseUrl = value("LUMORA_TEST_ADMIN_DATABASE_URL");
    const auto hostStart = config.url.find("://");
    const auto colon = config.url.rfind(':');
    if (hostStart != std::string::npos && colon > hostStart) {
        config.host = config.url.substr(hostStart + 3, colon - hostStart - 3);
        config.port = std::atoi(config.url.c_str() + colon + 1);
    }
    return config;
}

// `length` counts hex digits, not bytes. Each thread seeds its own engine once, so no lock is
// needed.
std::string randomHex(std::size_t length) {
    static thread_local std::mt19937_64 engine(std::random_device{}());
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(digits[engine() % 16]);
    return out;
}

}  // namespace

const BackendConfig &backend() {
    // The load runs once, even with several threads calling, and a failed load is kept as well:
    // later calls do not try again.
    static const BackendConfig config = loadConfig();
    // Checked on every call, so each test that uses a missing backend fails, not just the first.
    // The expectation does not stop the test; the caller still gets the empty config.
    EXPECT_FALSE(config.url.empty() || config.port == 0 || config.jwtSecret.empty())
        << "no backend: run the tests through ctest, which starts one (fixture lumora_backend)";
    return config;
}

Api::Api() : Api(backend().host, backend().port, backend().key) {}

Api::Api(const std::string &host, int port, std::string key) : m_host(host), m_port(port), m_key(std::move(key)) {}

namespace {

// Opens a new client for each call, so no connection state carries over from one request to the
// next.
Reply perform(const std::string &host, int port, const std::string &method, const std::string &path,
              const std::string &body, const httplib::Headers &headers) {
    httplib::Client client(host, port);
    client.set_connection_timeout(5);
    client.set_read_timeout(60);
    client.set_write_timeout(60);
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers = headers;
    request.body = body;
    // A caller that sets its own Content-Type keeps it; JSON is only the default for a body that
    // is not empty.
    if (!body.empty() && !request.has_header("Content-Type"))
        request.set_header("Content-Type", "application/json");
    Reply reply;
    httplib::Result result = client.send(request);
    if (!result)
        return reply;
    reply.status = result->status;
    reply.raw = result->body;
    reply.headers = result->headers;
    // With exceptions turned off, text that is not JSON yields a discarded value, which becomes
    // null below. The original text stays in `raw`.
    reply.body = json::parse(reply.raw, nullptr, false);
    if (reply.body.is_discarded())
        reply.body = nullptr;
    return reply;
}

}  // namespace

Reply Api::send(const std::string &method, const std::string &path, const std::string &body, const std::string &token,
                httplib::Headers headers) {
    // `headers` is a multimap, so this adds to what the caller passed and does not replace an
    // `apikey` already there.
    headers.emplace("apikey", m_key);
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return perform(m_host, m_port, method, path, body, headers);
}

Reply Api::sendWithoutKey(const std::string &method, const std::string &path, const std::string &body) {
    return perform(m_host, m_port, method, path, body, {});
}

// The domain has a capital E, so a server that folds case would report a different spelling from
// the one sent.
std::string uniqueEmail() { return "writer-" + randomHex(16) + "@Example.test"; }

// `uniqueId("project")` gives something like `project-1a2b3c4d-5e6`.
std::string uniqueId(const std::string &prefix) { return prefix + "-" + randomHex(8) + "-" + randomHex(3); }

// Expects a server that signs new accounts in at once, since the tokens come straight from the
// sign-up reply. If sign-up fails, the id and tokens stay empty, and later calls with this account
// go out without an Authorization header.
Account signUp(Api &api, const std::string &name) {
    Account account;
    account.email = uniqueEmail();
    account.password = "correct horse " + randomHex(6);
    const Reply reply = api.post("/auth/v1/signup", {{"email", account.email}, {"password", account.password},
                                                     {"data", {{"name", name}}}});
    EXPECT_EQ(reply.status, 200) << reply.raw;
    if (reply.status == 200 && reply.body.is_object()) {
        account.userId = reply.body["user"]["id"];
        account.accessToken = reply.body["access_token"];
        account.refreshToken = reply.body["refresh_token"];
    }
    return account;
}

Reply rpc(Api &api, const Account &who, const std::string &function, const json &params) {
    return api.post("/rest/v1/rpc/" + function, params, who.accessToken);
}

json upsert(Api &api, const Account &who, const std::string &table, const json &rows) {
    const Reply reply = rpc(api, who, "bulk_upsert_with_conflict_resolution", {{"p_table_name", table}, {"p_data", rows}});
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body;
}

json pull(Api &api, const Account &who, const std::string &since) {
    const Reply reply = rpc(api, who, "get_changes_since", {{"p_user_id", who.userId}, {"p_since_timestamp", since}});
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body;
}

// Wall-clock time, not a steady clock, because the value goes into rows as `local_modified_at`.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

json projectRow(const std::string &id, const std::string &userId, std::int64_t modified) {
    return {{"id", id}, {"name", "Project " + id}, {"is_private", true}, {"user_id", userId},
            {"local_modified_at", modified}};
}

// `content` is JSON text inside a string, not a nested object; `original_size` matches its 11
// characters.
json scriptRow(const std::string &id, const std::string &projectId, std::int64_t modified) {
    return {{"id", id},
            {"title", "Script " + id},
            {"content", "{\"root\":{}}"},
            {"project_id", projectId},
            {"scene_ids", json::array({"scene-a", "scene-b"})},
            {"is_favorite", false},
            {"original_size", 11},
            {"local_modified_at", modified}};
}

// `number` also fills `document_order`, so a test that numbers its scenes gets the same order by
// either column.
json sceneRow(const std::string &id, const std::string &scriptId, std::int64_t modified, int number) {
    return {{"id", id},          {"number", number},         {"title", "INT. ROOM - DAY"},
            {"script_id", scriptId}, {"document_order", number}, {"local_modified_at", modified}};
}

AdminDb::AdminDb() {
    // A failed connection still returns an object, which holds the error message and must be
    // released with `PQfinish()`; the destructor does both cases.
    m_connection = PQconnectdb(backend().adminDatabaseUrl.c_str());
    EXPECT_EQ(PQstatus(m_connection), CONNECTION_OK) << PQerrorMessage(m_connection);
}

AdminDb::~AdminDb() { PQfinish(m_connection); }

// Values are bound to `$1`, `$2` and so on as text, with the server inferring their types.
// `values` only points into `params`, which must stay alive during the call.
std::optional<std::string> AdminDb::scalar(const std::string &sql, const std::vector<std::string> &params) {
    std::vector<const char *> values;
    for (const auto &p : params)
        values.push_back(p.c_str());
    PGresult *result = PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    std::optional<std::string> value;
    const auto status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) << PQerrorMessage(m_connection) << sql;
    // A statement that returns no rows, such as a plain UPDATE, passes the check above and yields
    // nullopt.
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && !PQgetisnull(result, 0, 0))
        value = PQgetvalue(result, 0, 0);
    // The text belongs to `result`, so it has to be copied into `value` before this.
    PQclear(result);
    return value;
}

long long AdminDb::count(const std::string &sql, const std::vector<std::string> &params) {
    const auto value = scalar(sql, params);
    // -1 marks a missing value and keeps it apart from a real count of 0. Text that does not start
    // with a number makes `std::stoll` throw.
    return value ? std::stoll(*value) : -1;
}

std::string base64Url(const std::string &bytes) {
    // Four characters for every started group of three bytes, plus one for the terminating NUL
    // that `EVP_EncodeBlock` writes. A 32-byte MAC needs 45 here, encodes to 44 and ends as 43
    // once its one '=' is dropped.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                       reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char &c : out)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// The signature is HMAC-SHA256 whatever `header` says, so a test can claim another algorithm or
// type in it.
std::string signTokenWithHeader(const json &header, const json &claims, const std::string &secret) {
    const std::string input = base64Url(header.dump()) + "." + base64Url(claims.dump());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char *>(input.data()),
         input.size(), mac, &macLength);
    // The length is passed explicitly because the MAC is binary and may contain zero bytes.
    return input + "." + base64Url(std::string(reinterpret_cast<const char *>(mac), macLength));
}

// Claims are signed exactly as given; no expiry or other claim is filled in.
std::string signToken(const json &claims, const std::string &secret) {
    return signTokenWithHeader({{"alg", "HS256"}, {"typ", "JWT"}}, claims, secret);
}

}  // namespace lumora::test::backend
