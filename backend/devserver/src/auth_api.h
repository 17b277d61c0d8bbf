#pragma once

#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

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
    void getUser(const httplib::Request &req, httplib::Response &res);
    void updateUser(const httplib::Request &req, httplib::Response &res);
    void logout(const httplib::Request &req, httplib::Response &res);
    void health(const httplib::Request &req, httplib::Response &res);

private:
    void passwordGrant(const nlohmann::json &body, httplib::Response &res);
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
    std::string m_dummyHash;  // verified against when an e-mail is unknown, so timing tells nothing
};

}  // namespace lumora::devserver
