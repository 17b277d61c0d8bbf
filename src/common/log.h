#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

namespace lumora {

enum class LogLevel { Debug, Info, Warning, Error };

// One line per call: "[Tag] message", or just the message when the tag is empty. Lines go to the
// installed sinks and to Qt's message handler (stderr by default).
namespace log {

void write(LogLevel level, const QString& tag, const QString& message);
inline void debug(const QString& tag, const QString& message) { write(LogLevel::Debug, tag, message); }
inline void info(const QString& tag, const QString& message) { write(LogLevel::Info, tag, message); }
inline void warn(const QString& tag, const QString& message) { write(LogLevel::Warning, tag, message); }
inline void error(const QString& tag, const QString& message) { write(LogLevel::Error, tag, message); }

QString formatLine(const QString& tag, const QString& message);

} // namespace log

// Collects every line logged on any thread while it lives; tests assert on lines(). Captures nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& fragment) const;
    int count(const QString& fragment) const;
    void clear();

private:
    friend void log::write(LogLevel, const QString&, const QString&);
    void append(const QString& line);

    mutable std::mutex* m_mutex;
    QStringList m_lines;
};

} // namespace lumora
