#include "editor/document.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode;
    QString out;
    QString err;
};

CliRun runCli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(LUMORA_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

const QString kFixtures = QStringLiteral(LUMORA_FIXTURES_DIR "/formats/");

TEST(Cli, ConvertsBetweenFormatsAndPrints)
{
    QTemporaryDir dir;
    const QString json = dir.filePath("script.json");
    const QString fdx = dir.filePath("script.fdx");
    const QString back = dir.filePath("back.json");
    const QString pdf = dir.filePath("script.pdf");
    ASSERT_EQ(runCli({"convert", kFixtures + "short_script.fountain", json}).exitCode, 0);
    ASSERT_EQ(runCli({"convert", json, fdx}).exitCode, 0);
    ASSERT_EQ(runCli({"convert", fdx, back}).exitCode, 0);
    QFile a(json), b(back);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const auto first = lumora::parseDocument(QString::fromUtf8(a.readAll()));
    const auto second = lumora::parseDocument(QString::fromUtf8(b.readAll()));
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_EQ(first.document->blocks.size(), second.document->blocks.size());
    for (size_t i = 0; i < first.document->blocks.size(); ++i)
        EXPECT_EQ(first.document->blocks[i].scriptType, second.document->blocks[i].scriptType) << i;

    ASSERT_EQ(runCli({"convert", json, pdf}).exitCode, 0);
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_FALSE(QString::fromUtf8(text.readAllStandardOutput()).trimmed().isEmpty());

    const CliRun check = runCli({"check-document", json});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_TRUE(check.out.contains("blocks"));
}

TEST(Cli, BadInputFailsWithAMessageAndWritesNothing)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.fdx");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<FinalDraft><Content><Paragraph");
    f.close();
    const QString out = dir.filePath("out.fountain");
    const CliRun r = runCli({"convert", broken, out});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("XML")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(runCli({"decompress", broken}).exitCode, 1);
    EXPECT_EQ(runCli({"nonsense"}).exitCode, 64);
}

} // namespace
