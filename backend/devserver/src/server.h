#pragma once

#include <memory>
#include <string>

#include <httplib.h>

#include "auth_api.h"
#include "database.h"
#include "gateway.h"
#include "llm_proxy.h"
#include "rest_api.h"
#include "settings.h"

namespace lumora::devserver {

// The HTTP front: the hosted API's paths, the `apikey` check in front of them, bounded bodies and
// timeouts, and JSON for every error.
class Server {
public:
    Server(const Settings &settings, Database &db);

    // Binds the listening socket; returns the port, or -1 when it cannot be bound.
    int bind();
    // Serves until stop(); call after bind().
    bool run();
    void stop();

private:
    void routes();

    const Settings &m_settings;
    Database &m_db;
    httplib::Server m_http;
    Gateway m_gateway;
    std::unique_ptr<AuthApi> m_auth;
    RestApi m_rest;
    LlmProxy m_llm;
};

}  // namespace lumora::devserver
