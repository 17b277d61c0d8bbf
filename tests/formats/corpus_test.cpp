// Real screenplays written by other people and other programs, when a folder of them is at hand: every
// file reads, and our own files of them read back to what they were read as.
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"
#include "formats/fountain_reader.h"
#include "formats/fountain_writer.h"

#include "format_test_helpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

QString corpusDir()
{
    // An unset variable and an empty one both read as an empty string, so either falls back to the
    // folder built into the test.
    const QString configured = qEnvironmentVariable("LUMORA_CORPUS_DIR");
    return configured.isEmpty() ? QStringLiteral(LUMORA_DEFAULT_CORPUS_DIR) : configured;
}

// The kind is both the subfolder and the extension: "fdx" lists *.fdx inside the folder fdx. A
// folder that does not exist gives an empty list, which the tests turn into a skip, and sorting by
// name keeps the order the same between runs.
QStringList corpusFiles(const QString& kind)
{
    QStringList paths;
    const QDir dir(corpusDir() + QLatin1Char('/') + kind);
    for (const QString& name : dir.entryList({QStringLiteral("*.") + kind}, QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened is passed on as empty bytes, so it goes to the reader like an
    // empty script and is not skipped.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fountain -> ours -> Fountain -> ours is a fixed point after the first reading.
TEST(Corpus, FountainFilesSurviveTheTrip)
{
    const QStringList files = corpusFiles(QStringLiteral("fountain"));
    if (files.isEmpty())
        GTEST_SKIP() << "no Fountain files in " << corpusDir().toStdString();
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        // The comparison starts from this first reading and not from the file, since another
        // program's spacing need not be reproduced.
        const FountainScript first = readFountainScript(QString::fromUtf8(bytesOf(path)));
        EXPECT_FALSE(first.document.blocks.empty());
        const QString written = writeFountain(first.document, first.titlePage);
        const FountainScript second = readFountainScript(written);
        EXPECT_EQ(second.titlePage, first.titlePage);
        const QStringList before = describe(first.document);
        const QStringList after = describe(second.document);
        // The loop below indexes both lists with the same number, so the sizes must match first. A
        // failed ASSERT leaves the whole test, and the files after this one are then not tried.
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            ASSERT_EQ(after[i], before[i]) << "block " << i;
        // Comparing whole documents also covers anything the descriptions do not show.
        EXPECT_EQ(second.document, first.document);
        EXPECT_EQ(writeFountain(second.document, second.titlePage), written);
    }
}

// FDX -> ours -> FDX -> ours keeps types, texts and formats.
TEST(Corpus, FdxFilesSurviveTheTrip)
{
    const QStringList files = corpusFiles(QStringLiteral("fdx"));
    if (files.isEmpty())
        GTEST_SKIP() << "no FDX files in " << corpusDir().toStdString();
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        // Raw bytes go in here because the XML declaration or a byte-order mark may name the
        // encoding; our own output below is already text.
        const FdxReadResult first = readFdxBytes(bytesOf(path));
        // The document is dereferenced below, so a failed reading has to stop the test here.
        ASSERT_TRUE(first.ok()) << first.error.toStdString();
        const FdxReadResult second = readFdxText(writeFdx(*first.document, first.titlePage));
        ASSERT_TRUE(second.ok()) << second.error.toStdString();
        EXPECT_EQ(second.titlePage, first.titlePage);
        const QStringList before = describe(*first.document);
        const QStringList after = describe(*second.document);
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            ASSERT_EQ(after[i], before[i]) << "block " << i;
    }
}

} // namespace
