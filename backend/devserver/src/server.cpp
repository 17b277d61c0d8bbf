/*
 * Wires the HTTP library to the API classes and sets its limits. The constructor only configures;
 * bind() opens the socket, creates the auth part, which needs the real port, and registers the
 * routes, so it must succeed before run(). A request first passes the API key check, then its
 * route's handler. Errors without a body and uncaught exceptions are turned into JSON at the end,
 * and each request is logged.
 */
#include "server.h"

#include <iostream>

#include "http_util.h"

namespace lumora::devserver {
namespace {

bool needsApiKey(const std::string &path) {
    // Links in confirmation e-mails are opened by a browser, which sends no key.
    return path != "/auth/v1/verify" && path != "/auth/v1/health";
}

// The error handler words 404 and 413 itself, so they are absent here. Unlisted codes get a
// general text by class: 409 reads "Request refused", 502 "Internal server error".
const char *statusText(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    case 429: return "Too Many Requests";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return status < 500 ? "Request refused" : "Internal server error";
    }
}

}  // namespace

// m_rest and m_llm keep a reference to m_gateway, so it must stay declared before them in the
// class.
Server::Server(const Settings &settings, Database &db)
    : m_settings(settings), m_db(db), m_gateway(settings, db), m_rest(db, m_gateway), m_llm(settings, m_gateway) {
    const int threads = settings.threads;
    // The library calls this when it starts listening and deletes the pool itself. The count is
    // captured by value.
    m_http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    m_http.set_payload_max_length(settings.maxBodyBytes);
    m_http.set_read_timeout(settings.requestTimeoutSeconds, 0);
    m_http.set_write_timeout(settings.requestTimeoutSeconds, 0);
    // An idle connection occupies a worker thread while it is kept alive, so this short limit
    // frees the worker for others.
    m_http.set_keep_alive_timeout(5);
    m_http.set_keep_alive_max_count(1000);
}

int Server::bind() {
    const int port = m_settings.port == 0 ? m_http.bind_to_any_port(m_settings.host)
                                          : (m_http.bind_to_port(m_settings.host, m_settings.port) ? m_settings.port : -1);
    // Both ways of binding end here on failure, so callers have one value to test for.
    if (port <= 0)
        return -1;
    const std::string host = m_settings.host.find(':') != std::string::npos ? "[" + m_settings.host + "]" : m_settings.host;
    m_auth = std::make_unique<AuthApi>(m_settings, m_db, m_gateway, "http://" + host + ":" + std::to_string(port));
    // Must follow the creation of m_auth, because the handlers capture a reference to the object
    // it points to.
    routes();
    return port;
}

bool Server::run() { return m_http.listen_after_bind(); }

// Meant to be called from another thread, since run() blocks its own until the server ends.
void Server::stop() { m_http.stop(); }

void Server::routes() {
    m_http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // Runs before routing and before the body is read. Handled ends the request with the
        // response checkApiKey() left in res.
        if (needsApiKey(req.path) && !m_gateway.checkApiKey(req, res))
            return httplib::Server::HandlerResponse::Handled;
        return httplib::Server::HandlerResponse::Unhandled;
    });

    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    AuthApi &auth = *m_auth;
    m_http.Post("/auth/v1/signup", [&auth](Req req, Res res) { auth.signUp(req, res); });
    m_http.Post("/auth/v1/token", [&auth](Req req, Res res) { auth.token(req, res); });
    m_http.Get("/auth/v1/verify", [&auth](Req req, Res res) { auth.verify(req, res); });
    m_http.Post("/auth/v1/recover", [&auth](Req req, Res res) { auth.recover(req, res); });
    m_http.Post("/auth/v1/resend", [&auth](Req req, Res res) { auth.resend(req, res); });
    m_http.Get("/auth/v1/user", [&auth](Req req, Res res) { auth.getUser(req, res); });
    m_http.Put("/auth/v1/user", [&auth](Req req, Res res) { auth.updateUser(req, res); });
    m_http.Post("/auth/v1/logout", [&auth](Req req, Res res) { auth.logout(req, res); });
    m_http.Get("/auth/v1/health", [&auth](Req req, Res res) { auth.health(req, res); });
    // The group becomes req.matches[1] in RestApi::rpc(). PostgreSQL names are at most 63 bytes
    // long, so a longer one matches no route and gets 404.
    m_http.Post(R"(/rest/v1/rpc/([A-Za-z0-9_]{1,63}))", [this](Req req, Res res) { m_rest.rpc(req, res); });
    m_http.Get("/rest/v1/profiles", [this](Req req, Res res) { m_rest.getProfiles(req, res); });
    m_http.Patch("/rest/v1/profiles", [this](Req req, Res res) { m_rest.patchProfiles(req, res); });
    m_http.Post("/functions/v1/llm-proxy", [this](Req req, Res res) { m_llm.handle(req, res); });

    m_http.set_error_handler(httplib::Server::HandlerWithResponse([](Req, Res res) {
        // The library comes here for statuses from the API handlers too. Those that wrote a body
        // keep it; only bare errors, such as an unmatched path, are filled in.
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404)
            replyJson(res, 404, gatewayError("no Route matched with those values"));
        else if (res.status == 413)
            replyJson(res, 413, gatewayError("Request body too large"));
        else if (res.status >= 400 && res.status != 204)
            replyJson(res, res.status, gatewayError(statusText(res.status)));
        return httplib::Server::HandlerResponse::Handled;
    }));
    m_http.set_exception_handler([](Req, Res res, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            std::cerr << "[Devserver] Unhandled error: " << e.what() << "\n";
        } catch (...) {
            std::cerr << "[Devserver] Unhandled error\n";
        }
        // A handler may have set a body before it threw; it is dropped so that the client gets
        // only the 500 text.
        res.body.clear();
        replyJson(res, 500, gatewayError("Internal server error"));
    });
    m_http.set_logger([](Req req, const httplib::Response &res) {
        // req.path carries no query string, so the parameters of e-mailed links stay out of the
        // log.
        std::cerr << "[Devserver] " << req.method << " " << req.path << " " << res.status << "\n";
    });
}

}  // namespace lumora::devserver
