/*
 * Serves canned chat replies from a background thread, sharing the reply, the hold flag and the
 * request log with the test under one mutex. A request waits out any hold, is logged, and then
 * gets the status and body set at that moment. So `answer()` called during a hold still applies to
 * the waiting request.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace lumora::test::backend {

// A small OpenAI-compatible chat endpoint on loopback: records what reaches it and answers what
// the test sets.
class ChatStandIn {
    using json = nlohmann::json;

public:
    struct Received {
        std::string authorization;
        json body;
    };

    ChatStandIn() {
        m_server.Post("/v1/chat/completions", [this](const httplib::Request &req, httplib::Response &res) {
            std::unique_lock lock(m_mutex);
            // Waiting gives up the mutex, so the test can still call the other methods. A held
            // request does not show in `received()` until it is released.
            m_released.wait(lock, [this] { return !m_holding; });
            m_received.push_back({req.get_header_value("Authorization"), json::parse(req.body, nullptr, false)});
            res.status = m_status;
            res.set_content(m_answer, "application/json");
        });
        // Binding before the thread starts means `url()` has the real port once the constructor
        // returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~ChatStandIn() {
        // A handler still on hold would keep the server thread from finishing, and `join()` would
        // hang.
        release();
        m_server.stop();
        m_thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/v1/chat/completions"; }
    void answer(int status, std::string body) {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_answer = std::move(body);
    }
    // A slow model: requests wait until release().
    void hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    std::vector<Received> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    int m_status = 200;
    std::string m_answer = "{}";
    std::vector<Received> m_received;
};

} // namespace lumora::test::backend
