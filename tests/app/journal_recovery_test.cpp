/*
 * Plays a start of the program after one that ended with unsaved words in its script journal. Each
 * case runs three phases on one temporary home: a normal first start that creates the script, a
 * direct visit to the database and journal folder that leaves the files a stopped program would,
 * and a second start that has to deal with them. The phases must not overlap, so each closes its
 * objects before the next begins. The checks then compare the opened text, the toast and the files
 * left in the folder with what the case expects.
 */
#include "app/app_context.h"

#include "common/log.h"
#include "editor/document.h"
#include "projects/first_time_setup.h"
#include "projects/projects_store.h"
#include "storage/content_store.h"
#include "storage/database.h"
#include "storage/document_writer.h"
#include "storage/script_journal.h"
#include "storage/sync_queue.h"
#include "support/temp_home.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using lumora::test::TempHome;

namespace {

const QString kRecoveredToast = QStringLiteral("Your last words before Lumora stopped were recovered.");

// Adds the line as an action block at the end of the parsed document and serializes it again, so
// the result is a valid document and not just text with words glued on. If the input does not
// parse, the line becomes the only block of a new document.
QString withLine(const QString& document, const QString& line)
{
    DocumentParseResult parsed = parseDocument(document);
    Document d = parsed.ok() ? *parsed.document : Document{};
    d.blocks.push_back(Block::makeElement(QStringLiteral("action"), line));
    return serializeDocument(d);
}

// What a start finds in the journal folder, and what it must make of it.
struct JournalCase {
    const char* name;
    // Writes the journal (and may change the record) given the script and its stored text.
    std::function<void(ScriptJournal&, Database&, const QString& scriptId, const QString& stored)> prepare;
    // Whether the second start must open the journal's text and tell the user so with the recovery
    // toast.
    bool applied;
    int brokenFiles; // set aside as "<file>.broken"
};

class JournalOnStart : public ::testing::TestWithParam<JournalCase> {
protected:
    TempHome home;
    ManualScheduler scheduler;
};

// Searched for in the opened text to decide whether the journal was applied, so it must not occur
// in the sample script.
const QString kWords = QStringLiteral("THE WORDS TYPED JUST BEFORE THE CRASH");

TEST_P(JournalOnStart, IsAppliedOnlyWhenNewerThanTheStoredTextAndNeverBlocksTheStart)
{
    const JournalCase& c = GetParam();
    QString scriptId;
    {
        // Scoped so the first start is fully gone, with its hold on the database, before the next
        // block opens the same file.
        AppContext first(AppContextOptions{&scheduler, {}});
        first.boot();
        scheduler.advance(1000);
        ASSERT_TRUE(first.scriptStore().activeScriptId());
        scriptId = *first.scriptStore().activeScriptId();
    }
    const QString folder = AppContext::journalFolderFor(Database::defaultPath());
    {
        ManualScheduler clock;
        std::shared_ptr<Database> db = Database::open(Database::defaultPath(), clock);
        SyncQueue queue(*db, clock);
        DocumentWriter writer(*db, queue, clock);
        ContentStore content(writer, clock);
        // Taken from the record itself, because a journal is judged by whether the text it was
        // based on is still the stored one.
        const QString stored = content.contentOf(*db->findById(Collection::Scripts, scriptId));
        ScriptJournal journal(folder);
        c.prepare(journal, *db, scriptId, stored);
        // The journal's writing has to be finished before the folder is read by the second start,
        // or the case would test a file that is missing or half there.
        journal.waitUntilWritten();
        db->close();
    }

    LogCapture logs;
    ManualScheduler clock;
    AppContext second(AppContextOptions{&clock, {}});
    // Connected before boot, since a toast shown during the start would otherwise go unrecorded.
    QSignalSpy toasts(&second.notifier(), &Notifier::toast);
    second.boot();
    clock.advance(1000);
    ASSERT_EQ(second.scriptStore().activeScriptId(), scriptId) << "the start is never held up";
    const QString opened = second.scriptStore().editorContent().value_or(QString());
    EXPECT_EQ(opened.contains(kWords), c.applied) << logs.lines().join('\n').toStdString();
    // True only for exactly one toast carrying the recovery text as its second argument. In the
    // other cases a different toast may appear, but not this one alone.
    EXPECT_EQ(toasts.size() == 1 && toasts.at(0).at(1).toString() == kRecoveredToast, c.applied);
    const QStringList left = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(left.filter(QStringLiteral(".broken")).size(), c.brokenFiles) << left.join(' ').toStdString();
    // Together with the check above this means that nothing but broken files remains. For a torn
    // journal both counts are 1; for an applied or outdated one the folder must be empty.
    EXPECT_EQ(left.size(), c.brokenFiles) << "every journal was used up or set aside";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalOnStart,
    ::testing::Values(
        JournalCase{"NewerThanTheStoredText",
                    [](ScriptJournal& j, Database&, const QString& id, const QString& stored) {
                        j.record(id, withLine(stored, kWords), {stored}, 1);
                    },
                    true, 0},
        JournalCase{"MadeOnATextBeingWrittenWhenItStopped",
                    [](ScriptJournal& j, Database&, const QString& id, const QString& stored) {
                        // The list holds every text the stored record may have at the stop. The
                        // stored one comes second here, so a match on any entry must do, not only
                        // on the first.
                        j.record(id, withLine(stored, kWords), {QStringLiteral("older"), stored}, 1);
                    },
                    true, 0},
        JournalCase{"EqualToTheStoredText",
                    [](ScriptJournal& j, Database&, const QString& id, const QString& stored) {
                        j.record(id, stored, {stored}, 1);
                    },
                    false, 0},
        JournalCase{"TheRecordMovedOnSince",
                    [](ScriptJournal& j, Database& db, const QString& id, const QString& stored) {
                        // The journal is based on the stored text, which the save below then
                        // replaces. The record no longer matches the base, so applying the journal
                        // would overwrite later work.
                        j.record(id, withLine(stored, kWords), {stored}, 1);
                        ManualScheduler clock;
                        SyncQueue queue(db, clock);
                        DocumentWriter writer(db, queue, clock);
                        ContentStore content(writer, clock);
                        content.saveScript(Record{{"id", id}, {"content", withLine(stored, "written later")}});
                    },
                    false, 0},
        JournalCase{"ForAScriptThatIsGone",
                    [](ScriptJournal& j, Database&, const QString&, const QString& stored) {
                        // The journal names a script that has no record. It is dropped without
                        // being set aside as broken, because the file itself is readable.
                        j.record(QStringLiteral("script-gone"), withLine(stored, kWords), {stored}, 1);
                    },
                    false, 0},
        JournalCase{"Torn",
                    [](ScriptJournal& j, Database&, const QString& id, const QString& stored) {
                        j.record(id, withLine(stored, kWords), {stored}, 1);
                        // The file has to be complete before it is cut in half, otherwise the size
                        // read below could be wrong or a later write could repair the damage.
                        j.waitUntilWritten();
                        QFile f(j.fileFor(id));
                        f.open(QIODevice::ReadWrite);
                        f.resize(f.size() / 2);
                    },
                    false, 1},
        JournalCase{"NotADocument",
                    [](ScriptJournal& j, Database&, const QString& id, const QString& stored) {
                        // An intact journal file whose text is no document: the trailing words
                        // make it invalid JSON. It must be set aside like a torn one and must not
                        // replace the script.
                        j.record(id, QStringLiteral("{\"root\": 1} ") + kWords, {stored}, 1);
                    },
                    false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
