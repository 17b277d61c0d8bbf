#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

namespace lumora::test::backend {

// A second lumora-devserver on the fixture's database, started with extra settings (an AI
// endpoint, required e-mail confirmation) and stopped when this goes away.
class DevserverProcess {
public:
    // `overrides` are added to the fixture devserver's own settings; an empty value removes one.
    explicit DevserverProcess(const std::map<std::string, std::string> &overrides);
    ~DevserverProcess();
    DevserverProcess(const DevserverProcess &) = delete;
    DevserverProcess &operator=(const DevserverProcess &) = delete;

    int port() const { return m_port; }

    // The next line of standard output that begins with `prefix`, waiting at most `limit`.
    std::optional<std::string> waitForLine(const std::string &prefix,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_port = 0;
    std::string m_buffer;
};

}  // namespace lumora::test::backend
