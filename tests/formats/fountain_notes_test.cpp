// Fountain notes read as comments: each lands on the element it stood in.
#include "formats/fountain_reader.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// "type:text" per element, the commented ones as "type:[text]=note".
std::string commentedElements(const FountainScript& s)
{
    QStringList out;
    // Line breaks print as "/", and commented runs add their text just as plain ones do. If an
    // element held several comment ids, the last one met would stand for it.
    for (const Block& b : s.document.blocks) {
        QString text;
        QString commentId;
        for (const InlineNode& n : b.children) {
            text += n.kind == InlineNode::Kind::LineBreak ? QStringLiteral("/") : n.text;
            if (n.kind == InlineNode::Kind::Comment)
                commentId = n.commentId;
        }
        if (commentId.isEmpty()) {
            out << b.scriptType + u':' + text;
            continue;
        }
        // A "?" left in the output means the element carries an id that no note in the script has.
        QString note = QStringLiteral("?");
        for (const FountainNote& n : s.notes) {
            if (n.commentId == commentId)
                note = n.text;
        }
        out << b.scriptType + QStringLiteral(":[") + text + QStringLiteral("]=") + note;
    }
    return out.join(QStringLiteral(" | ")).toStdString();
}

// The name is only printed when a case fails, so it can be a whole sentence.
struct NoteCase {
    const char* name;
    const char* fountain;
    const char* expected;
};

// Removing a note also closes the gap it leaves: "A [[one]] b [[two]]" reads as "A b". Its two
// notes become one text, "one" and "two" with a blank line between them.
const NoteCase kCases[] = {
    {"a note at the end of a line marks its element", "INT. HALL - DAY\n\nShe waits. [[too long?]]\n",
     "heading:INT. HALL - DAY | action:[She waits.]=too long?"},
    {"a note on a later line of a paragraph marks that paragraph", "First line\nsecond [[fix]] line\n\nNext.\n",
     "action:[First line/second line]=fix | action:Next."},
    {"a note on a line of its own goes with the element before it", "Before.\n\n[[between]]\n\nAfter.\n",
     "action:[Before.]=between | action:After."},
    {"a note above every element goes with the first", "[[opening]]\n\nFirst.\n", "action:[First.]=opening"},
    {"a note in a speech marks the dialogue, not the cue", "ANNA\nNot now. [[softer]]\n",
     "character:ANNA | dialogue:[Not now.]=softer"},
    {"two notes of one element share its comment", "A [[one]] b [[two]]\n", "action:[A b]=one\n\ntwo"},
    {"a note over two lines keeps its line break", "Line. [[first\nsecond]]\n", "action:[Line.]=first\nsecond"},
    {"an empty note makes no comment", "Plain [[ ]] text\n", "action:Plain text"},
};

TEST(FountainNotes, EachNoteBecomesACommentOnItsElement)
{
    for (const NoteCase& c : kCases) {
        // The second argument asks the reader to keep notes as comments; without it they are
        // dropped.
        const FountainScript script = readFountainScript(QString::fromUtf8(c.fountain), true);
        EXPECT_EQ(commentedElements(script), c.expected) << c.name;
        for (const FountainNote& n : script.notes)
            EXPECT_TRUE(n.commentId.startsWith("comment-")) << c.name;
    }
}

TEST(FountainNotes, WithoutTheOptionNotesAreDroppedAsBefore)
{
    // The space before the removed note goes too, so the element ends at its full stop.
    const FountainScript script = readFountainScript(QStringLiteral("She waits. [[too long?]]\n"));
    EXPECT_TRUE(script.notes.empty());
    EXPECT_EQ(commentedElements(script), "action:She waits.");
}

} // namespace
