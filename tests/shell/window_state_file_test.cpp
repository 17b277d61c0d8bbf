/*
 * Pins down the text format of the window state file and how it is read and written. Records go
 * through serialize() and parse() as plain text first, where malformed input must give an error
 * naming the problem; read() and write() are then tried on real files in a temporary home. Reading
 * never reports failure to its caller here: a missing or unreadable file gives an empty set, and
 * only the log tells them apart. Writing returns success or failure with an error text.
 */
#include "shell/window_state_file.h"

#include "common/log.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace lumora;
namespace wsf = lumora::window_state_file;

namespace {

// All six numbers differ, so two swapped members would show up in a comparison, and the negative x
// checks that the sign is kept.
WindowStateRecord sample()
{
    WindowStateRecord r;
    r.width = 2400;
    r.height = 1600;
    r.x = -12;
    r.y = 40;
    r.prev_x = 100;
    r.prev_y = 80;
    r.maximized = true;
    r.visible = true;
    r.decorated = true;
    r.fullscreen = false;
    return r;
}

// Compared byte for byte, so the two-space indent, the member order and the absence of a final
// newline are all part of the format.
const char* const sampleText = R"({
  "main": {
    "width": 2400,
    "height": 1600,
    "x": -12,
    "y": 40,
    "prev_x": 100,
    "prev_y": 80,
    "maximized": true,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";

// A failed ASSERT leaves only this helper, not the calling test, and needs a void return type. The
// file is closed when f goes out of scope, so its bytes are written out before the caller reads
// them.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(WindowStateFile, IsPrettyPrintedWithTheMembersInTheirFixedOrder)
{
    EXPECT_EQ(wsf::serialize({{QStringLiteral("main"), sample()}}), sampleText);

    QString error;
    const auto parsed = wsf::parse(sampleText, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ(parsed->at(QStringLiteral("main")), sample());
    // Writing the parsed records again must give the same text, so reading and saving an unchanged
    // file does not alter it.
    EXPECT_EQ(wsf::serialize(*parsed), sampleText);
}

TEST(WindowStateFile, ReadsMembersInAnyOrderAndAtTheirRangeLimits)
{
    // Width and height take the range of an unsigned 32-bit number, 0 to 4294967295, and the
    // positions that of a signed one, -2147483648 to 2147483647.
    const std::string text = R"({"main": {"fullscreen": true, "decorated": false, "visible": false,
        "maximized": false, "prev_y": 2147483647, "prev_x": -2147483648, "y": 0, "x": 0,
        "height": 4294967295, "width": 0}})";
    QString error;
    const auto parsed = wsf::parse(text, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    const WindowStateRecord r = parsed->at(QStringLiteral("main"));
    EXPECT_EQ(r.height, 4294967295u);
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type.
    EXPECT_EQ(r.prev_x, -2147483647 - 1);
    EXPECT_EQ(r.prev_y, 2147483647);
    EXPECT_TRUE(r.fullscreen);
    EXPECT_FALSE(r.decorated);
}

TEST(WindowStateFile, RejectsEveryMalformedFileAsAWhole)
{
    struct Case {
        const char* text;
        const char* errorMentions;
    };
    // Each text has one defect, and the error must mention the second string. The numbers just
    // past the limits are 4294967296 for width and 2147483648 for x. The names x and y are
    // expected in quotes, since a bare x would also be found in prev_x.
    const Case cases[] = {
        {"", "parse"},
        {"{\"main\": {", "parse"},
        {"[1, 2]", "object"},
        {R"({"main": 3})", "not an object"},
        {R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true}})", "fullscreen"},
        {R"({"main": {"width": -1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", "width"},
        {R"({"main": {"width": 4294967296, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", "width"},
        {R"({"main": {"width": 1, "height": 1.5, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", "height"},
        {R"({"main": {"width": 1, "height": 1, "x": 2147483648, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", "\"x\""},
        {R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": 1, "visible": true, "decorated": true, "fullscreen": false}})", "maximized"},
        {R"({"main": {"width": 1, "height": 1, "x": 0, "y": "0", "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})", "\"y\""},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(wsf::parse(c.text, &error)) << c.text;
        EXPECT_TRUE(error.contains(QLatin1String(c.errorMentions))) << c.text << " gave " << error.toStdString();
    }
}

TEST(WindowStateFile, MissingOrUnreadableFilesGiveNoStateAndOnlyTheUnreadableOneIsLogged)
{
    test::TempHome home;
    LogCapture log;
    EXPECT_TRUE(wsf::read(home.file(QStringLiteral("absent.json"))).empty());
    // A missing file is the normal case before the first save, so it must stay silent.
    EXPECT_TRUE(log.lines().isEmpty());

    const QString garbled = home.file(QStringLiteral("garbled.json"));
    writeBytes(garbled, QByteArrayLiteral("{\"main\": {\"width\": "));
    EXPECT_TRUE(wsf::read(garbled).empty());
    EXPECT_EQ(log.count(QStringLiteral("[Window State] Ignoring unreadable")), 1);

    const QString folder = home.file(QStringLiteral("a-folder.json")); // exists, cannot be read as a file
    QDir().mkpath(folder);
    EXPECT_TRUE(wsf::read(folder).empty());
    // The count covers the whole test: one line for the garbled file and one for the folder, still
    // none for the absent file.
    EXPECT_EQ(log.lines().size(), 2);
}

TEST(WindowStateFile, WriteReplacesTheWholeFileAndCreatesItsFolder)
{
    test::TempHome home;
    const QString path = home.file(QStringLiteral("config/com.orvanta.lumora/.window-state.json"));
    writeBytes(path, QByteArrayLiteral("{\"old\": \"this text is longer than what replaces it, by quite a bit, really, it is\"}"));

    QString error;
    ASSERT_TRUE(wsf::write(path, {{QStringLiteral("main"), sample()}}, &error)) << error.toStdString();
    EXPECT_EQ(wsf::read(path), (WindowStateRecords{{QStringLiteral("main"), sample()}}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), sampleText);
    // The state file's name starts with a dot, so without the Hidden filter neither it nor a
    // hidden temporary file would be counted.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left behind";

    // Neither folder level exists yet, and the set of records is empty; a file must still be
    // created.
    const QString fresh = home.file(QStringLiteral("new/folder/.window-state.json"));
    ASSERT_TRUE(wsf::write(fresh, {}, &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(fresh));

    // A file standing where the folder should be: the write fails, leaving that file alone.
    const QString blocked = home.file(QStringLiteral("blocker"));
    writeBytes(blocked, QByteArrayLiteral("keep"));
    // The parent of this path is a regular file, so no folder can be made there and the write has
    // to fail with an error text.
    EXPECT_FALSE(wsf::write(blocked + QStringLiteral("/.window-state.json"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
