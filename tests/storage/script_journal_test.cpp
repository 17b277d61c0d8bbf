/*
 * Writes journal files into a temporary folder and reads them back. The first test uses a
 * ScriptJournal object, where waitUntilWritten() has to come after record() or discard() before
 * the folder is looked at. The others use the static write() and read() on a single path. A
 * JournalFile carries either an entry or a problem text, and the damage cases check that a spoiled
 * file yields the second.
 */
#include "storage/script_journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;

namespace {

JournalEntry entry(const QString& scriptId, const QString& content)
{
    return JournalEntry{scriptId, content, {ScriptJournal::hashOf(QStringLiteral("stored"))}, 1'700'000'000'123};
}

TEST(ScriptJournal, AnEntryComesBackWholeAndIdsNeverLeadOutOfTheFolder)
{
    QTemporaryDir dir;
    ScriptJournal journal(dir.filePath("journal"));
    // Holds an escaped quote, accented letters, a dash and a character outside the 16-bit range,
    // so a slip in escaping or encoding on the way to disk changes the text.
    const QString text = QStringLiteral("{\"root\":\"\u00e9t\u00e9 \\\" \u2014 \U0001F3AC\"}");
    // record() is given the base texts themselves. The entry read back holds their hashes, in the
    // same order.
    journal.record(QStringLiteral("script-1"), text, {QStringLiteral("stored"), QStringLiteral("in flight")}, 42);
    journal.record(QStringLiteral("../../etc/passwd"), QStringLiteral("x"), {}, 43);
    journal.waitUntilWritten();

    const std::vector<JournalFile> files = journal.readAll();
    ASSERT_EQ(files.size(), 2u);
    // Comparing the parent folder shows that the id with "../" became a file directly inside the
    // journal folder. The size of 2 above shows that it was not dropped either.
    for (const JournalFile& f : files)
        EXPECT_EQ(QFileInfo(f.path).absolutePath(), QDir(dir.filePath("journal")).absolutePath());
    const JournalFile one = ScriptJournal::read(journal.fileFor(QStringLiteral("script-1")));
    ASSERT_TRUE(one.entry) << one.problem.toStdString();
    EXPECT_EQ(one.entry->scriptId, "script-1");
    EXPECT_EQ(one.entry->content, text);
    EXPECT_EQ(one.entry->changedAtMs, 42);
    EXPECT_EQ(one.entry->baseHashes, (QStringList{ScriptJournal::hashOf("stored"), ScriptJournal::hashOf("in flight")}));

    journal.discard(QStringLiteral("script-1"));
    journal.waitUntilWritten();
    EXPECT_FALSE(QFile::exists(journal.fileFor(QStringLiteral("script-1"))));
    EXPECT_EQ(journal.readAll().size(), 1u);
}

// Whatever happened to a file, reading it never gives an entry that was not written whole.
struct Damage {
    const char* name;
    std::function<QByteArray(QByteArray)> apply;
};

class DamagedJournal : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedJournal, IsRecognisedAndGivesNoEntry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.journal");
    ASSERT_TRUE(ScriptJournal::write(path, entry(QStringLiteral("script-1"), QString(5000, u'w'))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray damaged = GetParam().apply(f.readAll());
    f.close();
    // Truncating matters for the shorter results: without it, the 10 bytes of CutInTheHeader would
    // be followed by the rest of the old file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(damaged);
    f.close();

    const JournalFile read = ScriptJournal::read(path);
    EXPECT_FALSE(read.entry);
    EXPECT_FALSE(read.problem.isEmpty());
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. OneByteChanged and Zeros keep the file size, so a check of the length alone would
// miss them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJournal,
    ::testing::Values(Damage{"Empty", [](QByteArray) { return QByteArray(); }},
                      Damage{"CutInTheHeader", [](QByteArray d) { return d.left(10); }},
                      Damage{"CutInTheText", [](QByteArray d) { return d.left(d.size() / 2); }},
                      Damage{"OneByteChanged", [](QByteArray d) { d[d.size() - 100] = 'x'; return d; }},
                      Damage{"Zeros", [](QByteArray d) { return QByteArray(d.size(), '\0'); }},
                      Damage{"ChecksumOfAnotherText",
                             [](QByteArray d) {
                                 // Keeps everything up to and including the first newline found
                                 // from byte 17 on, then puts well-formed JSON of a different text
                                 // behind it. Being parseable must not be enough.
                                 const qsizetype nl = d.indexOf('\n', 17);
                                 return d.left(nl + 1) + "{\"scriptId\":\"script-1\"}";
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptJournal, AFailedWriteKeepsThePreviousEntry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j/a.journal");
    ASSERT_TRUE(ScriptJournal::write(path, entry(QStringLiteral("script-1"), QStringLiteral("first"))));
    // The new file cannot be made: the old one stays as it was.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral(".tmp/blocked")));
    // The folder now standing at a.journal.tmp is not empty, so it can neither be opened as a file
    // nor be removed by a plain delete.
    QString error;
    EXPECT_FALSE(ScriptJournal::write(path, entry(QStringLiteral("script-1"), QStringLiteral("second")), &error));
    EXPECT_FALSE(error.isEmpty());
    const JournalFile read = ScriptJournal::read(path);
    ASSERT_TRUE(read.entry);
    EXPECT_EQ(read.entry->content, "first");
}

} // namespace
