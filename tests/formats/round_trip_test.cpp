// Small files, one for each way a trip through another tool used to damage a script: read, written
// back in the same format, read again, the script comes back the same.
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"
#include "formats/fountain_import.h"
#include "formats/fountain_reader.h"
#include "formats/fountain_writer.h"

#include "format_test_helpers.h"

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// One row of the table. The elements are compared with what describe() gives after the first read,
// and the title page with what that read reports. Leaving out the title page is itself an
// expectation: the file must then yield none at all, not an empty one.
struct TripCase {
    const char* file; // in fixtures/formats/trip
    QStringList elements;
    std::optional<TitlePageFields> titlePage = std::nullopt;
};

// GoogleTest finds this overload through the argument's type and prints the file name in failure
// messages instead of a byte dump.
void PrintTo(const TripCase& c, std::ostream* os)
{
    *os << c.file;
}

TitlePageFields page(const char* title, const char* writtenBy, const char* author, const char* basedOn,
                     const char* draftDate, const char* copyright, const char* contact)
{
    // The arguments are positional and all C strings, so a swap compiles. An empty string means
    // the field is expected empty, as basedOn is for title_page.fdx.
    TitlePageFields fields;
    fields.title = QString::fromUtf8(title);
    fields.writtenBy = QString::fromUtf8(writtenBy);
    fields.author = QString::fromUtf8(author);
    fields.basedOn = QString::fromUtf8(basedOn);
    fields.draftDate = QString::fromUtf8(draftDate);
    fields.copyright = QString::fromUtf8(copyright);
    fields.contactInfo = QString::fromUtf8(contact);
    return fields;
}

// Stands between two bars in an expected element where a line breaks inside it, so "a|" + BR +
// "|b" is one element on two lines. It must be defined above TRIP_CASES: both are initialised at
// run time, in the order they appear in the file.
const QString BR = QStringLiteral("\u21b5");

// The extension in each file name matters, since it picks the reader and the writer. The elements
// describe the script after the first read; the second read is compared with the first, not with
// this table.
const TripCase TRIP_CASES[] = {
    // Written back with a blank line after every element, the capitals line stays action.
    {"blank_lines.fountain",
     {"[heading] INT. LIGHTHOUSE - NIGHT", "[action] Waves hammer the rocks.|" + BR + "|THE LAMP DIES.", "[action] BANG!",
      "[character] ODA", "[dialogue] Forty years.", "[transition] CUT TO:"}},
    {"escapes.fountain",
     {"[action] She mouths f*ck at the _dial_.", "[action] @home is the password. #1 on the list.",
      "[action] .44 MAGNUM rests on the table.", "[character] ODA", "[dialogue] @ARTHUR, listen."}},
    {"dots.fountain",
     {"[character] EDWARD", "[dialogue] I have...", "[action] ...come to find Edward.", "[action] . . .",
      "[heading] FLASHBACK", "[heading] 2 YEARS LATER"}},
    {"notes.fountain", {"[action] Action . Action.", "[action] text text", "[action] The end."}},
    {"title_page.fountain",
     {"[heading] EXT. BRICK'S PATIO - DAY", "[action] A gorgeous day."},
     page("BRICK & STEEL FULL RETIRED", "Written by", "Stu Maschwitz", "Story by KTM", "1/27/2012", "",
          "Next Level Productions\n1588 Mission Dr.\nSolvang, CA 93463")},
    {"structure.fountain",
     {"(outline 1) # Act One", "(paragraph) = The hero leaves home.", "(outline 2) ## Departure",
      "(outline 3) ### The Door", "[heading] INT. HOUSE - DAY", "[action] A door.", "(page break)",
      "[heading] EXT. ROAD - NIGHT"}},
    {"centred.fountain", {"[action center] THE END", "[action center] INTERMISSION|" + BR + "|{1}Part Two"}},
    {"hard_wrap.fountain",
     {"[action] The rain falls on the town|" + BR + "|and does not stop for days.", "[character] MARY",
      "[dialogue] I never said|" + BR + "|I would stay.", "[parenthetical] (beat)", "[dialogue] NOT HERE."}},
    {"runs.fdx", {"[action] Permanently.", "[action] He fits the Leupold Mark 4 scope."}},
    {"styles.fdx", {"[action] A |{1}loud| and |{10}quiet| night.", "[dialogue] {8}Never| again.", "[action center] The end"}},
    {"title_page.fdx", {"[heading] EXT. PIER - DAY"},
     page("THE PIER", "Written by", "Jane Doe", "", "2024-05-01", "Copyright (c) 2024", "Pier Productions\n1 Harbour Road")},
    {"latin1.fdx", {"[action] caf\u00e9 \u00e0 la carte"}},
    {"utf16.fdx", {"[action] caf\u00e9 \u00e0 la carte"}},
};

// The common shape to which both formats' results are reduced, so that one test body can compare
// them.
struct Script {
    Document document;
    std::optional<TitlePageFields> titlePage;
};

// A comment made from a file's note is written back as its text alone: the note itself is not part of
// the script.
Document withoutComments(Document d)
{
    // The document came by value, so nodes can be replaced in place. Only the first read passes
    // through here; the second is compared as it was read.
    for (Block& b : d.blocks) {
        for (InlineNode& n : b.children) {
            if (n.kind == InlineNode::Kind::Comment)
                n = InlineNode::makeText(n.text, n.format);
        }
    }
    return d;
}

Script readFile(const QString& name)
{
    // The import gives serialised content, which is parsed again below, so the first trip also
    // covers that step. The second trip in the test uses the readers' documents directly.
    const ImportResult imported = name.endsWith(".fdx") ? importFdxFile(fixturePath("trip/" + name))
                                                        : importFountainFile(fixturePath("trip/" + name));
    EXPECT_TRUE(imported.success) << imported.error.toStdString();
    const DocumentParseResult parsed = parseDocument(imported.content);
    EXPECT_TRUE(parsed.ok());
    // ASSERT macros need a function returning void, so a failed parse is recorded with EXPECT and
    // an empty document is returned, which the caller then compares with the table.
    return {parsed.ok() ? withoutComments(*parsed.document) : Document{}, imported.titlePage};
}

class TripTable : public testing::TestWithParam<TripCase> {};

TEST_P(TripTable, ComesBackTheSame)
{
    const TripCase& c = GetParam();
    const QString name = QString::fromUtf8(c.file);
    const Script first = readFile(name);
    // Checked before anything is written, so a misread file shows up here and not as a fault of
    // the trip.
    EXPECT_EQ(describe(first.document), c.elements) << show(describe(first.document));
    EXPECT_EQ(first.titlePage, c.titlePage);

    const bool fdx = name.endsWith(".fdx");
    const QString written = fdx ? writeFdx(first.document, first.titlePage) : writeFountain(first.document, first.titlePage);
    Script second;
    if (fdx) {
        const FdxReadResult read = readFdxText(written);
        // Stops the test here, because the next line dereferences the document.
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        second = {*read.document, read.titlePage};
    } else {
        const FountainScript read = readFountainScript(written);
        second = {read.document, read.titlePage};
    }
    // The descriptions give a readable difference together with the written text; the comparison
    // of whole documents below does not depend on what describe() puts in its lines.
    EXPECT_EQ(describe(second.document), describe(first.document)) << "written:\n" << written.toStdString();
    EXPECT_EQ(second.document, first.document);
    EXPECT_EQ(second.titlePage, first.titlePage);
}

INSTANTIATE_TEST_SUITE_P(Formats, TripTable, testing::ValuesIn(TRIP_CASES), [](const auto& info) {
    QString name = QString::fromUtf8(info.param.file);
    // Test names may hold only letters, digits and underscores, and must be unique. Keeping the
    // extension does that: title_page.fountain becomes title_page_fountain and title_page.fdx
    // becomes title_page_fdx.
    return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
});

} // namespace
