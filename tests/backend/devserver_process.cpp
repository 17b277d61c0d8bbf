/*
 * Starts a devserver as a child process, learns its port from its standard output, and stops it in
 * the destructor. The child gets the fixture's devserver settings with the overrides on top, and
 * nothing else that begins with `LUMORA_`. Output passes through a pipe into `m_buffer`, from
 * which `readLine()` cuts lines and `waitForLine()` picks one by prefix. If startup fails, the
 * test is marked failed and the port stays 0.
 */
#include "devserver_process.h"

#include <csignal>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend_env.h"

extern char **environ;

namespace lumora::test::backend {

DevserverProcess::DevserverProcess(const std::map<std::string, std::string> &overrides) {
    std::map<std::string, std::string> settings;
    for (const auto &[name, value] : backend().privateEnv)
        if (name.rfind("LUMORA_DEVSERVER_", 0) == 0)
            settings[name] = value;
    // Port 0 lets the system pick a free one. Overrides come after these two lines, so they can
    // replace both.
    settings["LUMORA_DEVSERVER_PORT"] = "0";
    settings["LUMORA_DEVSERVER_THREADS"] = "4";
    for (const auto &[name, value] : overrides)
        settings[name] = value;

    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "LUMORA_", 7) != 0)
            environment.emplace_back(*e);
    for (const auto &[name, value] : settings)
        if (!value.empty())
            environment.push_back(name + "=" + value);
    // Pointers are taken only once `environment` is complete, since growing it could move the
    // strings they point to.
    std::vector<char *> envp;
    for (auto &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        char *argv[] = {const_cast<char *>(LUMORA_DEVSERVER_BIN), nullptr};
        execve(LUMORA_DEVSERVER_BIN, argv, envp.data());
        // Reached only if `execve` fails; `_exit` keeps the child from running the test process's
        // exit handlers.
        _exit(127);
    }
    // With the parent's write end closed, a child that exits ends the read at once instead of
    // leaving it to the deadline.
    close(pipeFds[1]);
    m_stdout = pipeFds[0];
    const auto line = waitForLine("[Devserver] Listening on http://");
    if (!line) {
        ADD_FAILURE() << "the second devserver did not start";
        return;
    }
    m_port = std::atoi(line->c_str() + line->rfind(':') + 1);
}

DevserverProcess::~DevserverProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_stdout >= 0)
        close(m_stdout);
}

std::optional<std::string> DevserverProcess::readLine(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // One read can bring several lines, so buffered text is used up before polling again, even
        // after the deadline.
        if (const auto newline = m_buffer.find('\n'); newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_stdout < 0)
            return std::nullopt;
        pollfd fd{m_stdout, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t n = read(m_stdout, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> DevserverProcess::waitForLine(const std::string &prefix, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Lines that do not match are dropped for good, so waits must follow the order in which the
    // server prints.
    while (auto line = readLine(deadline))
        if (line->rfind(prefix, 0) == 0)
            return line;
    return std::nullopt;
}

}  // namespace lumora::test::backend
