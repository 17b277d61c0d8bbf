/*
 * Checks how interface texts are looked up, in two ways. The I18n tests go through the free
 * functions, which use the built-in catalogue and one current language shared by the whole
 * process, so a test that changes the language has to set it back. The I18nCatalogue tests write
 * small JSON files into a temporary folder, load a separate catalogue from it and query that
 * directly. The two differ on a miss: the free function returns the key, while a catalogue's
 * lookup returns a null string.
 */
#include "kit/i18n.h"

#include "common/log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A catalogue folder laid out like resources/i18n: <root>/<lang>/<file>.json.
class CatalogueDir {
public:
    // Creates the language folder first, since opening a file does not create its parents. A
    // failed ASSERT leaves only this method, not the calling test. The file is closed on return,
    // so a later load() reads it in full.
    void write(const QString& relativePath, const QByteArray& json)
    {
        const QString path = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // Call it after the last write().
    i18n::Catalogue load() const { return i18n::Catalogue::fromDirectory(m_dir.path()); }

private:
    // Each object has its own folder, removed when the object goes, so tests never see one
    // another's files.
    QTemporaryDir m_dir;
};

TEST(I18n, BuiltInEnglishTextsResolveByGroupAndDottedPath)
{
    // Holds only while no earlier test in the process has left another language set. The texts
    // below are the shipped English ones, so rewording them there means changing them here.
    EXPECT_EQ(i18n::language(), QStringLiteral("en"));
    EXPECT_EQ(i18n::text(QStringLiteral("pageTitles"), QStringLiteral("script")), QStringLiteral("Script"));
    EXPECT_EQ(i18n::text(QStringLiteral("pageTitles"), QStringLiteral("selectScript")), QStringLiteral("Select a script"));
    // The group may itself be a path, and so may the key.
    EXPECT_EQ(i18n::text(QStringLiteral("toasts.statePersistence"), QStringLiteral("cloudSyncUnavailable")),
              QStringLiteral("Cloud sync unavailable. Using local data."));
    // The same path as above, split one step earlier: group and key together give
    // toasts.statePersistence.cloudSyncUnavailable either way.
    EXPECT_EQ(i18n::text(QStringLiteral("toasts"), QStringLiteral("statePersistence.cloudSyncUnavailable")),
              QStringLiteral("Cloud sync unavailable. Using local data."));
}

TEST(I18n, MissingTextsShowTheKeyAsPassed)
{
    struct Case {
        const char* group;
        const char* key;
    };
    // Only the key comes back, never the group: "noGroup.inner" with "key" shows "key".
    const Case cases[] = {
        {"pageTitles", "nowhere"},
        {"noGroup.inner", "key"},
        // A group is not a text.
        {"toasts", "statePersistence"},
        // Descending past a text finds nothing.
        {"pageTitles.script", "deeper"},
        {"pageTitles", "script.deeper"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(i18n::text(QString::fromLatin1(c.group), QString::fromLatin1(c.key)), QString::fromLatin1(c.key))
            << c.group << " " << c.key;
    }
}

TEST(I18n, ALanguageWithoutACatalogueShowsKeysNotEnglish)
{
    // A code without a catalogue is accepted and reported back as set. The capital letter tells
    // the outcomes apart: "trash" is the key, "Trash" the English text.
    i18n::setLanguage(QStringLiteral("xx"));
    EXPECT_EQ(i18n::language(), QStringLiteral("xx"));
    EXPECT_EQ(i18n::text(QStringLiteral("pageTitles"), QStringLiteral("trash")), QStringLiteral("trash"));
    // An empty code returns to English. Without this line the tests that run later in the same
    // process would look up their texts in "xx".
    i18n::setLanguage({});
    EXPECT_EQ(i18n::language(), QStringLiteral("en"));
    EXPECT_EQ(i18n::text(QStringLiteral("pageTitles"), QStringLiteral("trash")), QStringLiteral("Trash"));
}

TEST(I18n, PlaceholdersAreFilledByName)
{
    // The name "count" appears twice and both places are filled from one value; "unknown" has no
    // value, so it stays with its braces.
    const QString filled = i18n::fill(QStringLiteral("Moved {count} scripts to {place}; {count} left, {unknown} stays"),
                                      {{QStringLiteral("count"), QStringLiteral("3")},
                                       {QStringLiteral("place"), QStringLiteral("Trash")}});
    EXPECT_EQ(filled, QStringLiteral("Moved 3 scripts to Trash; 3 left, {unknown} stays"));
    // A missing key still shows as the key; there is nothing to fill.
    EXPECT_EQ(i18n::text(QStringLiteral("g"), QStringLiteral("k"), {{QStringLiteral("n"), QStringLiteral("1")}}),
              QStringLiteral("k"));
}

TEST(I18nCatalogue, FilesOfOneLanguageMergeDeeply)
{
    CatalogueDir dir;
    // Both files have settings.tabs with a different key inside. A merge that replaced whole
    // groups would lose "editor" when the second file came in.
    dir.write(QStringLiteral("en/a_frame.json"),
              R"({"settings": {"tabs": {"editor": "Editor"}, "title": "Old"}, "common": {"save": "Save"}})");
    dir.write(QStringLiteral("en/b_shortcuts.json"),
              R"({"settings": {"tabs": {"shortcuts": "Shortcuts"}, "shortcuts": {"reset": "Reset all"}, "title": "Settings"}})");
    const i18n::Catalogue catalogue = dir.load();

    const auto en = [&](const char* group, const char* key) {
        return catalogue.lookup(QStringLiteral("en"), QString::fromUtf8(group), QString::fromUtf8(key));
    };
    EXPECT_EQ(en("settings.tabs", "editor"), QStringLiteral("Editor"));
    EXPECT_EQ(en("settings.tabs", "shortcuts"), QStringLiteral("Shortcuts"));
    EXPECT_EQ(en("settings.shortcuts", "reset"), QStringLiteral("Reset all"));
    EXPECT_EQ(en("common", "save"), QStringLiteral("Save"));
    // Files merge in name order, so the later file's plain text wins.
    EXPECT_EQ(en("settings", "title"), QStringLiteral("Settings"));
    // Two files in one folder still count as one language.
    EXPECT_EQ(catalogue.languages(), QStringList{QStringLiteral("en")});
}

TEST(I18nCatalogue, ALanguageNeverBorrowsEnglishTexts)
{
    CatalogueDir dir;
    dir.write(QStringLiteral("en/common.json"), R"({"common": {"save": "Save", "cancel": "Cancel", "close": "Close"}})");
    // Here "cancel" is absent and "close" is present but empty, the two ways a text can be
    // missing.
    dir.write(QStringLiteral("de/common.json"), R"({"common": {"save": "Speichern", "close": ""}})");
    const i18n::Catalogue catalogue = dir.load();

    EXPECT_TRUE(catalogue.hasLanguage(QStringLiteral("de")));
    EXPECT_EQ(catalogue.lookup(QStringLiteral("de"), QStringLiteral("common"), QStringLiteral("save")), QStringLiteral("Speichern"));
    // Missing and empty texts are both missing, whatever English has.
    EXPECT_TRUE(catalogue.lookup(QStringLiteral("de"), QStringLiteral("common"), QStringLiteral("cancel")).isNull());
    // An empty string that is not null would fail this check, so the lookup must turn "" into a
    // null result.
    EXPECT_TRUE(catalogue.lookup(QStringLiteral("de"), QStringLiteral("common"), QStringLiteral("close")).isNull());
    EXPECT_TRUE(catalogue.lookup(QStringLiteral("fr"), QStringLiteral("common"), QStringLiteral("save")).isNull());
}

TEST(I18nCatalogue, BrokenFilesAreSkippedAndChangeNothing)
{
    CatalogueDir dir;
    dir.write(QStringLiteral("en/a.json"), R"({"common": {"save": "Save"}})");
    // Three files that must not count: this one lacks its closing brace, the next is valid JSON
    // but an array, and the last is a valid object without the .json extension. The first and last
    // would change "save" if they were merged.
    dir.write(QStringLiteral("en/b.json"), R"({"common": {"save": "Broken")");
    dir.write(QStringLiteral("en/c.json"), R"(["common", "save"])");
    dir.write(QStringLiteral("en/notes.txt"), R"({"common": {"save": "Not a catalogue"}})");
    // Has to exist before load(), which is when the messages are logged.
    LogCapture log;
    const i18n::Catalogue catalogue = dir.load();

    EXPECT_EQ(catalogue.lookup(QStringLiteral("en"), QStringLiteral("common"), QStringLiteral("save")), QStringLiteral("Save"));
    // One message each for b.json and c.json; notes.txt is passed over without one.
    EXPECT_EQ(log.count(QStringLiteral("not a JSON object")), 2);
}

} // namespace
