// `make install` staged into a scratch DESTDIR: the files a desktop needs, each valid for the tool that
// reads it, and naming each other consistently (the entry's program, icon and file types).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The base name of the desktop entry, the metadata, the MIME package and the icons. The entry's
// Icon key and the line in mimeinfo.cache are compared with it too, so these must all change
// together.
const QString kId = QStringLiteral("com.orvanta.lumora");

// Status stays -1 unless the tool ran to a normal end, so a comparison with 0 also fails for a
// tool that is not installed.
struct ToolRun {
    int status = -1;
    QString output;
};

// Blocks until the program ends. One that cannot start, takes longer than two minutes or crashes
// gives the default ToolRun, without the output it had written.
ToolRun run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    // Tools report problems on stderr; merging it lets the tests search those messages and print
    // them on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// The keys of the main group of a desktop entry (no locale variants: the entry has none).
using DesktopEntry = QHash<QString, QString>;

// A file that cannot be opened gives an empty hash. Looking up an absent key then yields an empty
// string, so the tests fail on the values they expect. Of a key written twice, the last value
// stays.
DesktopEntry readDesktopEntry(const QString& file)
{
    DesktopEntry entry;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    bool inMain = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Any other group header switches inMain off again, so a Name or Exec in a later group
        // does not replace the main one.
        if (line.startsWith('['))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.contains('=') && !line.startsWith('#'))
            entry.insert(line.section('=', 0, 0).trimmed(), line.section('=', 1).trimmed());
    }
    return entry;
}

// One staged install, made before the first test and shared by all tests of the fixture. What a
// test writes into the stage stays there for the later ones. The setup does not check the
// install's result, so each test asserts the status first.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_stage = new QTemporaryDir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // DESTDIR is put in front of the prefix: with /usr, the program lands in <stage>/usr/bin
        // and the real /usr is untouched.
        env.insert(QStringLiteral("DESTDIR"), s_stage->path());
        s_install = new ToolRun(run(QStringLiteral(CMAKE_COMMAND_PATH),
                                {QStringLiteral("--install"), QStringLiteral(LUMORA_BUILD_DIR), QStringLiteral("--prefix"),
                                 QStringLiteral("/usr")},
                                env));
    }
    static void TearDownTestSuite()
    {
        delete s_install;
        delete s_stage;
    }

    static QString path(const QString& relative) { return s_stage->filePath(QStringLiteral("usr/") + relative); }

    // Paths are relative to the stage, so they begin with "usr/". Hidden files are listed too, so
    // that a stray one is noticed, and sorting removes the arbitrary order of directory iteration.
    static QStringList files()
    {
        QStringList list;
        QDirIterator it(s_stage->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            list << QDir(s_stage->path()).relativeFilePath(it.next());
        list.sort();
        return list;
    }

    static inline QTemporaryDir* s_stage = nullptr;
    static inline ToolRun* s_install = nullptr;
};

// Must run before the test that calls update-mime-database on the same stage, because the files
// that tool generates would appear in the list.
TEST_F(Installed, HoldsExactlyTheDesktopFiles)
{
    ASSERT_EQ(s_install->status, 0) << s_install->output.toStdString();
    QStringList expected = {"usr/bin/lumora",
                            "usr/bin/lumora-cli",
                            "usr/share/applications/" + kId + ".desktop",
                            "usr/share/metainfo/" + kId + ".metainfo.xml",
                            "usr/share/mime/packages/" + kId + ".xml",
                            "usr/share/icons/hicolor/scalable/apps/" + kId + ".svg",
                            "usr/share/man/man1/lumora.1.gz",
                            "usr/share/man/man1/lumora-cli.1.gz"};
    // One argument fills both %1 markers: 16 gives "16x16". The nine sizes and the eight paths
    // above make 17 files.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId);
    expected.sort();
    // Comparing whole lists catches a file too many as well as a missing one.
    EXPECT_EQ(files(), expected);
    // A staged install leaves the desktop's caches to the target system.
    EXPECT_FALSE(QFile::exists(path("share/mime/mime.cache")));
}

TEST_F(Installed, TheEntryAndTheMetadataValidate)
{
    ASSERT_EQ(s_install->status, 0);
    const ToolRun entry = run(QStringLiteral("desktop-file-validate"), {path("share/applications/" + kId + ".desktop")});
    EXPECT_EQ(entry.status, 0) << entry.output.toStdString();
    // Checked besides the status, so that a reported error fails the test even when the tool exits
    // with 0.
    EXPECT_FALSE(entry.output.contains(QStringLiteral("error"))) << entry.output.toStdString();
    // Without --no-net the result could depend on the network, as the validator would try the
    // links in the metadata.
    const ToolRun metainfo = run(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate"), QStringLiteral("--no-net"), path("share/metainfo/" + kId + ".metainfo.xml")});
    EXPECT_EQ(metainfo.status, 0) << metainfo.output.toStdString();
}

TEST_F(Installed, TheEntryNamesTheProgramTheIconAndTheFileTypes)
{
    ASSERT_EQ(s_install->status, 0);
    const DesktopEntry entry = readDesktopEntry(path("share/applications/" + kId + ".desktop"));
    EXPECT_EQ(entry.value("Name"), "Lumora");
    EXPECT_EQ(entry.value("GenericName"), "Screenwriting Editor");
    EXPECT_EQ(entry.value("Icon"), kId);
    const QString exec = entry.value("Exec");
    // The first word is the program: "lumora %U" gives "lumora", which must be in the staged bin
    // folder. Exec therefore has to hold a bare name, not an absolute path.
    EXPECT_TRUE(QFile::exists(path("bin/" + exec.section(' ', 0, 0)))) << exec.toStdString();
    EXPECT_TRUE(exec.contains("%U") || exec.contains("%F")) << "the file manager's files must reach the program";
    // These lists usually end with ';', which would otherwise add an empty last element.
    const QStringList types = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
    const QStringList categories = entry.value("Categories").split(';', Qt::SkipEmptyParts);
    EXPECT_TRUE(categories.contains("Office") && categories.contains("TextEditor")) << categories.join(';').toStdString();
    for (const char* type : {"text/x-fountain", "application/x-fdx", "application/x-lumora-backup", "x-scheme-handler/lumora"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type << " in " << types.join(';').toStdString();

    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // An image that is missing or cannot be decoded has size 0x0, so the comparison covers
        // that as well as a wrong size.
        const QImage icon(path(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kId)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}

TEST_F(Installed, TheFileTypesRegisterWithTheMimeDatabase)
{
    ASSERT_EQ(s_install->status, 0);
    const QString mime = path("share/mime");
    // Compiles the installed package into the lookup files read below, which it writes into the
    // staged mime folder.
    const ToolRun update = run(QStringLiteral("update-mime-database"), {mime});
    ASSERT_EQ(update.status, 0) << update.output.toStdString();
    EXPECT_FALSE(update.output.contains(QStringLiteral("Error"))) << update.output.toStdString();
    QFile globs(mime + "/globs2");
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(globs.readAll());
    // Lines in globs2 begin with a weight, as in "50:text/x-fountain:*.fountain"; the search
    // leaves the weight out.
    for (const char* glob : {"text/x-fountain:*.fountain", "application/x-fdx:*.fdx", "application/x-lumora-backup:*.lumora"})
        EXPECT_TRUE(text.contains(QLatin1String(glob))) << glob;
    QFile magic(mime + "/magic");
    ASSERT_TRUE(magic.open(QIODevice::ReadOnly));
    EXPECT_TRUE(magic.readAll().contains("application/x-fdx"));
    QFile roots(mime + "/XMLnamespaces");
    ASSERT_TRUE(roots.open(QIODevice::ReadOnly));
    // Ties the root element to the type; the namespace that comes before it on the line is not
    // checked.
    EXPECT_TRUE(roots.readAll().contains("FinalDraft application/x-fdx"));
}

// Without DESTDIR the install is live: the desktop learns the new types and entry at once.
TEST(LiveInstall, UpdatesTheDesktopsCaches)
{
    QTemporaryDir prefix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A DESTDIR inherited from the caller would turn this into a staged install, and the caches
    // would not be updated.
    env.remove(QStringLiteral("DESTDIR"));
    const ToolRun install = run(QStringLiteral(CMAKE_COMMAND_PATH),
                                {QStringLiteral("--install"), QStringLiteral(LUMORA_BUILD_DIR), QStringLiteral("--prefix"), prefix.path()},
                                env);
    ASSERT_EQ(install.status, 0) << install.output.toStdString();
    EXPECT_TRUE(QFile::exists(prefix.filePath("share/mime/mime.cache")));
    QFile associations(prefix.filePath("share/applications/mimeinfo.cache"));
    ASSERT_TRUE(associations.open(QIODevice::ReadOnly));
    EXPECT_TRUE(associations.readAll().contains("text/x-fountain=" + kId.toUtf8() + ".desktop"));
}

TEST_F(Installed, TheManualPagesRead)
{
    ASSERT_EQ(s_install->status, 0);
    for (const char* page : {"lumora", "lumora-cli"}) {
        // With -c gzip unpacks to stdout and leaves the staged file as it is; a damaged archive
        // gives a nonzero status.
        const ToolRun text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), path(QStringLiteral("share/man/man1/%1.1.gz").arg(QLatin1String(page)))});
        EXPECT_EQ(text.status, 0);
        // For "lumora-cli" the page must begin with ".TH LUMORA-CLI 1".
        EXPECT_TRUE(text.output.startsWith(".TH " + QString::fromLatin1(page).toUpper() + " 1")) << page;
    }
}

} // namespace
