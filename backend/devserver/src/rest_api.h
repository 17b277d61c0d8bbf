#pragma once

#include <httplib.h>

#include "database.h"
#include "gateway.h"

namespace lumora::devserver {

// The database part of the hosted API that the client uses: the three sync functions through
// /rest/v1/rpc/<name> and the profiles table through /rest/v1/profiles. Every statement runs as
// the caller, so row-level security decides what it sees; nothing a client sends becomes SQL text.
class RestApi {
public:
    RestApi(Database &db, const Gateway &gateway) : m_db(db), m_gateway(gateway) {}

    void rpc(const httplib::Request &req, httplib::Response &res);
    void getProfiles(const httplib::Request &req, httplib::Response &res);
    void patchProfiles(const httplib::Request &req, httplib::Response &res);

private:
    std::optional<Caller> caller(const httplib::Request &req, httplib::Response &res);
    template <typename Handler>
    void guarded(const Caller &caller, httplib::Response &res, Handler &&handler);

    Database &m_db;
    const Gateway &m_gateway;
};

}  // namespace lumora::devserver
