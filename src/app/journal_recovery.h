#pragma once

#include <QStringList>

namespace lumora {

class ContentStore;
class Database;
class ScriptJournal;

// What the start did with the journal it found.
struct JournalRecoveryResult {
    QStringList recoveredScriptIds; // their unwritten words are now in their records
    int dropped = 0;                // older than or equal to the stored text, or for a script that is gone
    int broken = 0;                 // torn or unreadable: set aside, never applied
};

// At start, before any script opens: every journal entry whose script record still holds the text the
// change was made on is written into the record (through the content store, so it is stored as any
// save is); entries the record has moved past are dropped; a torn or unreadable file, or one whose text
// is not a document, is renamed aside with ".broken" and never applied. Nothing here throws, so a
// journal can never stop the program from starting; an entry whose write fails stays for the next start.
JournalRecoveryResult recoverJournal(ScriptJournal& journal, Database& db, ContentStore& content);

} // namespace lumora
