/*
 * Brings journalled text that never reached the script records back into them at start.
 * recoverJournal walks the journal files, sets unreadable ones aside and passes the others to
 * apply, which compares each entry with the stored text and decides its fate. A journal file is
 * removed only once its text is stored or no longer wanted.
 */
#include "app/journal_recovery.h"

#include "common/error.h"
#include "common/log.h"
#include "editor/document.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/script_journal.h"

#include <QFile>

namespace lumora {

namespace {

const QString kTag = QStringLiteral("Journal");

// Moves a file out of the journal's way. An older ".broken" file goes first because QFile::rename
// does not overwrite; if the rename still fails, the journal is removed.
void setAside(const QString& path, const QString& problem)
{
    log::warn(kTag, QStringLiteral("Ignoring a broken journal %1: %2").arg(path, problem));
    const QString aside = path + QStringLiteral(".broken");
    QFile::remove(aside);
    if (!QFile::rename(path, aside))
        ScriptJournal::remove(path);
}

enum class Outcome { Recovered, Dropped, Broken, Kept };

Outcome apply(const JournalFile& file, Database& db, ContentStore& content)
{
    const JournalEntry& entry = *file.entry;
    const std::optional<Record> script = db.findById(Collection::Scripts, entry.scriptId);
    if (!script) {
        log::info(kTag, QStringLiteral("Dropping the journal of a script that no longer exists: ") + entry.scriptId);
        ScriptJournal::remove(file.path);
        return Outcome::Dropped;
    }
    QString stored;
    try {
        stored = content.contentOf(*script);
    } catch (const Error& e) {
        // The stored text is unreadable: nothing tells whether the journal is newer, so it waits.
        log::error(kTag, QStringLiteral("Keeping the journal of %1: %2").arg(entry.scriptId, e.message()));
        return Outcome::Kept;
    }
    // The entry applies only if the stored text is one it was based on. With base hashes of "A"
    // and new text "B", a stored "A" is replaced, while a stored "B" needs nothing and a stored
    // "C" has moved on, so both drop the entry.
    if (stored == entry.content || !entry.baseHashes.contains(ScriptJournal::hashOf(stored))) {
        ScriptJournal::remove(file.path);
        return Outcome::Dropped;
    }
    if (!parseDocument(entry.content).ok()) {
        setAside(file.path, QStringLiteral("its text is not a document"));
        return Outcome::Broken;
    }
    try {
        content.saveScript(Record{{"id", entry.scriptId}, {"content", entry.content}});
    } catch (const Error& e) {
        log::error(kTag, QStringLiteral("Cannot write the recovered text of %1 yet: %2").arg(entry.scriptId, e.message()));
        return Outcome::Kept;
    }
    log::info(kTag, QStringLiteral("Recovered the unsaved words of ") + entry.scriptId);
    // Removed after the save, not before: if the program stops in between, the journal is still
    // there at the next start.
    ScriptJournal::remove(file.path);
    return Outcome::Recovered;
}

} // namespace

JournalRecoveryResult recoverJournal(ScriptJournal& journal, Database& db, ContentStore& content)
{
    JournalRecoveryResult result;
    for (const JournalFile& file : journal.readAll()) {
        if (!file.entry) {
            setAside(file.path, file.problem);
            ++result.broken;
            continue;
        }
        switch (apply(file, db, content)) {
        case Outcome::Recovered: result.recoveredScriptIds.append(file.entry->scriptId); break;
        case Outcome::Dropped: ++result.dropped; break;
        case Outcome::Broken: ++result.broken; break;
        // Not counted in the result; the file stays where it is.
        case Outcome::Kept: break;
        }
    }
    return result;
}

} // namespace lumora
