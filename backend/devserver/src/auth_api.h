#pragma once

#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "attempt_limiter.h"
#include "database.h"
#include "gateway.h"
#include "settings.h"

namespace lumora::devserver {

// The e-mail and password part of the hosted auth API: sign-up, password and refresh-token grants,
// the current user, its update, sign-out, and e-mail confirmation when a setting requires it.
class AuthApi {
public:
    AuthApi(const Settings &settings, Database &db, const Gateway &gateway, std::string publicUrl);

    void signUp(const httplib::Request &req, httplib::Response &res);
    void token(const httplib::Request &req, httplib::Response &res);
    void verify(const httplib::Request &req, httplib::Response &res);
    void recover(const httplib::Request &req, httplib::Response &res);
    void resend(const httplib::Request &req, httplib::Response &res);
    void getUser(const httplib::Request &req, httplib::Response &res);
    void updateUser(const httplib::Request &req, httplib::Response &res);
    void logout(const httplib::Request &req, httplib::Response &res);
    void health(const httplib::Request &req, httplib::Response &res);

private:
    void passwordGrant(const httplib::Request &req, const nlohmann::json &body, httplib::Response &res);
    // Answers 429 and returns true when the account or the caller's address must still wait.
    bool mustWait(const std::string &accountKey, const std::string &addressKey, httplib::Response &res);
    void recordFailure(const std::string &accountKey, const std::string &addressKey);
    // The confirmed session of a verify link, or nullopt when the token is unknown or used.
    std::optional<nlohmann::json> verifiedSession(const std::string &type, const std::string &token);
    // The allowed address a link leads back to: redirect_to when the allow list names it, else the
    // list's first entry.
    std::string allowedRedirect(const std::string &requested) const;
    // Prints a verify link as the stand-in for an e-mail, when the address may have another one now.
    void mailLink(const char *what, const std::string &email, const std::string &type, const std::string &token,
                  const std::string &redirectTo);
    std::optional<nlohmann::json> reusedRefresh(Transaction &tx, const std::string &refresh);
    void refreshGrant(const nlohmann::json &body, httplib::Response &res);
    // The signed-in caller, or nullopt after answering 401/403.
    std::optional<Caller> requireAccount(const httplib::Request &req, httplib::Response &res);
    nlohmann::json createSession(Transaction &tx, const std::string &userId);
    nlohmann::json sessionJson(Transaction &tx, const std::string &userId, const std::string &sessionId,
                               const std::string &refreshToken);
    template <typename Handler>
    void guarded(httplib::Response &res, Handler &&handler);

    const Settings &m_settings;
    Database &m_db;
    const Gateway &m_gateway;
    std::string m_publicUrl;
    std::string m_dummyHash;
    AttemptLimiter m_accountAttempts;
    AttemptLimiter m_addressAttempts;
    AttemptLimiter m_mails;  // confirmation and recovery links per e-mail address  // verified against when an e-mail is unknown, so timing tells nothing
};

}  // namespace lumora::devserver
