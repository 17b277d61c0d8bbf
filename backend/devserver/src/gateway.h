#pragma once

#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "database.h"
#include "settings.h"

namespace lumora::devserver {

// Who is calling: the anonymous API role (the public key alone) or a signed-in account.
struct Caller {
    std::string role;  // "anon" or "authenticated"; nothing else ever reaches the database
    std::string userId;
    std::string sessionId;
    nlohmann::json claims = nlohmann::json::object();

    bool signedIn() const { return role == "authenticated"; }
    DbRole dbRole() const { return {role, claims.dump(), userId}; }
};

struct CallerCheck {
    enum class Problem { None, BadToken, ExpiredToken, SessionEnded };
    std::optional<Caller> caller;
    Problem problem = Problem::None;

    std::string message() const;
};

bool isUuid(const std::string &text);

class Gateway {
public:
    Gateway(const Settings &settings, Database &db) : m_settings(settings), m_db(db) {}

    // The `apikey` header must carry the public key; otherwise answers 401 and returns false.
    bool checkApiKey(const httplib::Request &req, httplib::Response &res) const;

    // The caller named by `Authorization: Bearer`, or the anonymous role without one. Tokens are
    // only trusted when correctly signed, unexpired, for a signed-in account and its live session.
    CallerCheck caller(const httplib::Request &req) const;

private:
    const Settings &m_settings;
    Database &m_db;
};

}  // namespace lumora::devserver
