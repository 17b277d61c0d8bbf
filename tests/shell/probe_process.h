#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace lumora::test {

// One run of the shell probe in its own process, its output (stdout and stderr) read line by line.
// Every wait has a deadline.
class ProbeProcess {
public:
    static constexpr int TIMEOUT_MS = 10000;

    // program: the probe unless another executable (the editor itself) is named.
    explicit ProbeProcess(const QStringList& arguments, const QString& workingDirectory = {},
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                          const QString& program = QStringLiteral(SHELL_PROBE_PATH))
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        if (!workingDirectory.isEmpty())
            m_process.setWorkingDirectory(workingDirectory);
        m_process.setProcessChannelMode(QProcess::MergedChannels); // log lines are lines too
        m_process.start();
        m_process.waitForStarted(TIMEOUT_MS);
    }

    ~ProbeProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(TIMEOUT_MS);
        }
    }

    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // The rest of the first line not yet returned that starts with prefix, or nothing when none came in time.
    std::optional<QString> waitForLine(const QString& prefix, int timeoutMs = TIMEOUT_MS)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            readLines();
            for (qsizetype i = 0; i < m_lines.size(); ++i) {
                if (!m_taken[i] && m_lines[i].startsWith(prefix)) {
                    m_taken[i] = true;
                    return m_lines[i].mid(prefix.size());
                }
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }

    // The exit status, or nothing when the process did not end normally in time.
    std::optional<int> waitForExit(int timeoutMs = TIMEOUT_MS)
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
            return std::nullopt;
        if (m_process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return m_process.exitCode();
    }

    QStringList allLines()
    {
        readLines();
        return m_lines;
    }

    void send(const QByteArray& line) { m_process.write(line + '\n'); }
    qint64 processId() const { return m_process.processId(); }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(TIMEOUT_MS);
    }

private:
    void readLines()
    {
        m_partial += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_partial.left(end)));
            m_taken.append(false);
            m_partial.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
    QList<bool> m_taken;
};

} // namespace lumora::test
