/*
 * Keeps the newest unwritten text of each script in a checksummed file, written by a background
 * thread. record() and discard() leave one Pending per script in m_pending; run() takes the whole
 * map as a batch, and perform() writes or removes the file for each entry. write() and read() are
 * the two sides of one format: a magic line, the SHA-256 of the payload, then the payload with its
 * JSON header and the text. m_mutex guards the pending map, the flags and the counter, and is not
 * held during file work.
 */
#include "storage/script_journal.h"

#include "common/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Journal");
const QByteArray kMagic = QByteArrayLiteral("LUMORA-JOURNAL 1\n");
const QString kSuffix = QStringLiteral(".journal");

// Reads errno, so it has to be called before a further call can change it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A single write may take fewer bytes than asked: if 6 of 10 go out, the next round sends the 4
// from offset 6. An interruption by a signal (EINTR) just repeats the round.
bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A rename or unlink is durable only once the folder's own entry list is on disk.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A one-line JSON header, then the text itself as UTF-8: a feature-length text is written as it is,
// with no escaping to do on the way out or back.
QByteArray payloadOf(const JournalEntry& entry)
{
    nlohmann::ordered_json bases = nlohmann::ordered_json::array();
    for (const QString& h : entry.baseHashes)
        bases.push_back(h.toStdString());
    nlohmann::ordered_json j;
    j["scriptId"] = entry.scriptId.toStdString();
    j["changedAt"] = entry.changedAtMs;
    j["bases"] = std::move(bases);
    // dump() without indentation escapes line breaks inside strings, so the first raw newline of
    // the payload ends the header, and the text after it may hold any number of its own.
    const std::string header = j.dump();
    return QByteArray(header.data(), qsizetype(header.size())) + '\n' + entry.content.toUtf8();
}

std::optional<JournalEntry> entryOf(const QByteArray& payload, QString* problem)
{
    const qsizetype headerEnd = payload.indexOf('\n');
    if (headerEnd < 0) {
        *problem = QStringLiteral("no header");
        return std::nullopt;
    }
    try {
        const auto j = nlohmann::json::parse(payload.constData(), payload.constData() + headerEnd);
        JournalEntry entry;
        entry.scriptId = QString::fromStdString(j.at("scriptId").get<std::string>());
        entry.changedAtMs = j.at("changedAt").get<qint64>();
        for (const auto& h : j.at("bases"))
            entry.baseHashes.append(QString::fromStdString(h.get<std::string>()));
        entry.content = QString::fromUtf8(payload.constData() + headerEnd + 1, payload.size() - headerEnd - 1);
        if (entry.scriptId.isEmpty()) {
            *problem = QStringLiteral("no script id");
            return std::nullopt;
        }
        return entry;
    } catch (const nlohmann::json::exception& e) {
        *problem = QStringLiteral("unreadable entry: ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

} // namespace

ScriptJournal::ScriptJournal(QString folder) : m_folder(std::move(folder)) {}

ScriptJournal::~ScriptJournal()
{
    {
        // Set under the lock so that run() cannot miss it between testing its condition and going
        // to sleep. run() still works off m_pending before it ends, so the join waits for those
        // writes.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

QString ScriptJournal::hashOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString ScriptJournal::fileFor(const QString& scriptId) const
{
    return QDir(m_folder).filePath(hashOf(scriptId).left(32) + kSuffix);
}

void ScriptJournal::record(const QString& scriptId, const QString& content, const QStringList& baseTexts,
                           qint64 changedAtMs)
{
    record(scriptId, [content] { return content; }, baseTexts, changedAtMs);
}

void ScriptJournal::record(const QString& scriptId, std::function<QString()> content, const QStringList& baseTexts,
                           qint64 changedAtMs)
{
    enqueue(scriptId, Pending{false, std::move(content), baseTexts, changedAtMs});
}

void ScriptJournal::discard(const QString& scriptId)
{
    enqueue(scriptId, Pending{true, {}, {}, 0});
}

void ScriptJournal::enqueue(const QString& scriptId, Pending pending)
{
    {
        std::lock_guard lock(m_mutex);
        // Overwrites what still waits for this script, so the last call wins: record, record,
        // discard before the thread gets to them leaves just the discard.
        m_pending[scriptId] = std::move(pending);
        // Started with the first piece of work and under the lock, so two first callers cannot
        // both create it.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void ScriptJournal::waitUntilWritten()
{
    std::unique_lock lock(m_mutex);
    // An empty map is not enough: run() empties it before the files are written, and m_working
    // covers that gap.
    m_idle.wait(lock, [this] { return m_pending.empty() && !m_working; });
}

int ScriptJournal::writtenCount() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

void ScriptJournal::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_pending.empty()) {
            m_idle.notify_all();
            return;
        }
        auto batch = std::move(m_pending);
        m_pending.clear();
        m_working = true;
        // Released so that callers can hand over work during slow disk writes, and because
        // perform() locks the same non-recursive mutex. Entries arriving meanwhile wait for the
        // next batch.
        lock.unlock();
        for (const auto& [scriptId, pending] : batch)
            perform(scriptId, pending);
        lock.lock();
        m_working = false;
        if (m_pending.empty())
            m_idle.notify_all();
    }
}

void ScriptJournal::perform(const QString& scriptId, const Pending& pending)
{
    const QString path = fileFor(scriptId);
    if (pending.discard) {
        remove(path);
        return;
    }
    JournalEntry entry{scriptId, pending.content(), {}, pending.changedAtMs};
    for (const QString& base : pending.baseTexts)
        entry.baseHashes.append(hashOf(base));
    QString error;
    const bool ok = write(path, entry, &error);
    std::lock_guard lock(m_mutex);
    if (ok)
        ++m_written;
    // One line per stretch of failures: a full disk would otherwise log three times a second.
    if (!ok && !m_lastWriteFailed)
        log::error(kTag, QStringLiteral("Cannot write the journal: ") + error);
    else if (ok && m_lastWriteFailed)
        log::info(kTag, QStringLiteral("The journal is written again"));
    m_lastWriteFailed = !ok;
}

bool ScriptJournal::write(const QString& path, const JournalEntry& entry, QString* error)
{
    QString problem;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    const QByteArray payload = payloadOf(entry);
    const QByteArray data = kMagic + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() + '\n' +
                            payload;
    // In the same folder as the target, so the rename stays within one filesystem and replaces the
    // old file in one step. A leftover .tmp does not match the filter of readAll(), and the next
    // write for that script truncates it.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".tmp"));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The data must be on disk before the rename, or a power cut could leave the final name on an
    // incomplete file. The chain stops at the first failure, so errno belongs to that step.
    bool ok = fd >= 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    if (!ok)
        problem = systemError();
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        problem = systemError();
    }
    if (ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        problem = systemError();
    }
    if (!ok) {
        ::unlink(temporary.constData());
        if (error)
            *error = problem;
        return false;
    }
    syncFolder(folder);
    return true;
}

bool ScriptJournal::remove(const QString& path)
{
    // A file that is already gone counts as removed, so discarding a script without a journal
    // succeeds.
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return errno == ENOENT;
    syncFolder(QFileInfo(path).absolutePath());
    return true;
}

JournalFile ScriptJournal::read(const QString& path)
{
    JournalFile file{path, std::nullopt, {}};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        file.problem = f.errorString();
        return file;
    }
    const QByteArray data = f.readAll();
    // The search starts behind the magic's own newline. The magic is 17 bytes and the hash 64 hex
    // digits, so in an intact file hashEnd is 81 and the payload starts at 82.
    const qsizetype hashEnd = data.indexOf('\n', kMagic.size());
    if (!data.startsWith(kMagic) || hashEnd < 0) {
        file.problem = QStringLiteral("not a journal, or cut short");
        return file;
    }
    const QByteArray hash = data.mid(kMagic.size(), hashEnd - kMagic.size());
    const QByteArray payload = data.mid(hashEnd + 1);
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() != hash) {
        file.problem = QStringLiteral("checksum mismatch (torn or altered)");
        return file;
    }
    file.entry = entryOf(payload, &file.problem);
    return file;
}

// Files come in name order, which is hash order and says nothing about age. Unusable ones are
// included with their problem set; a missing folder gives an empty list.
std::vector<JournalFile> ScriptJournal::readAll() const
{
    std::vector<JournalFile> files;
    const QDir dir(m_folder);
    for (const QString& name : dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name))
        files.push_back(read(dir.filePath(name)));
    return files;
}

} // namespace lumora
