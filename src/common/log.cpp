/*
 * Turns each message into one line, hands it to the captures alive at that moment and then to Qt's
 * message handler. Captures enter themselves in a global list when constructed and leave it when
 * destroyed. One mutex guards both that list and the lines the captures hold, so one thread may
 * log while another reads.
 */
#include "common/log.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace lumora {

namespace {

std::mutex g_captureMutex;
std::vector<LogCapture*> g_captures;

} // namespace

namespace log {

QString formatLine(const QString& tag, const QString& message)
{
    if (tag.isEmpty())
        return message;
    return QLatin1Char('[') + tag + QLatin1String("] ") + message;
}

void write(LogLevel level, const QString& tag, const QString& message)
{
    const QString line = formatLine(tag, message);
    {
        // Held only for the captures: a Qt message handler that logs again would otherwise
        // deadlock on this non-recursive mutex.
        std::lock_guard lock(g_captureMutex);
        for (LogCapture* c : g_captures)
            c->append(line);
    }
    switch (level) {
    case LogLevel::Debug: qDebug().noquote() << line; break;
    case LogLevel::Info: qInfo().noquote() << line; break;
    case LogLevel::Warning: qWarning().noquote() << line; break;
    case LogLevel::Error: qCritical().noquote() << line; break;
    }
}

} // namespace log

LogCapture::LogCapture() : m_mutex(&g_captureMutex)
{
    std::lock_guard lock(g_captureMutex);
    g_captures.push_back(this);
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(g_captureMutex);
    // The lock waits for a write() that is going through the list, so no line is appended to a
    // destroyed capture.
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), this), g_captures.end());
}

void LogCapture::append(const QString& line)
{
    m_lines.append(line); // called with g_captureMutex held
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(*m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString& fragment) const
{
    // Takes no lock here, because count() takes the same one.
    return count(fragment) > 0;
}

int LogCapture::count(const QString& fragment) const
{
    std::lock_guard lock(*m_mutex);
    return int(std::count_if(m_lines.begin(), m_lines.end(),
                             [&](const QString& l) { return l.contains(fragment); }));
}

void LogCapture::clear()
{
    std::lock_guard lock(*m_mutex);
    m_lines.clear();
}

} // namespace lumora
