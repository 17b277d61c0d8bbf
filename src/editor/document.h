#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lumora {

// The seven element type keys in canonical order (toolbar and statistics order).
inline const QStringList ELEMENT_TYPE_KEYS = {
    QStringLiteral("heading"),   QStringLiteral("subheading"),    QStringLiteral("action"),
    QStringLiteral("character"), QStringLiteral("dialogue"),      QStringLiteral("parenthetical"),
    QStringLiteral("transition"),
};
bool isKnownElementType(const QString& key);

// Inline format bits. The editor sets only bold, italic and underline; any other bit read from a
// document is carried through unchanged.
enum FormatBit : int {
    FormatBold = 1,
    FormatItalic = 2,
    FormatStrikethrough = 4,
    FormatUnderline = 8,
};

// Text `detail` bits.
enum DetailBit : int {
    DetailDirectionless = 1,
    DetailUnmergeable = 2,
};

// A child of a block: a text run, a comment run, a line break or a tab.
struct InlineNode {
    enum class Kind { Text, Comment, LineBreak, Tab };

    Kind kind = Kind::Text;
    // Text, Comment and Tab carry the text members; a Tab's text is always "\t" and its detail 2.
    int detail = 0;
    int format = 0;
    QString mode = QStringLiteral("normal");
    QString style;
    QString text;
    // Comment only.
    QString commentId;
    QString color = QStringLiteral("yellow");

    static InlineNode makeText(const QString& text, int format = 0);
    static InlineNode makeComment(const QString& text, const QString& commentId,
                                  const QString& color = QStringLiteral("yellow"), int format = 0);
    static InlineNode makeLineBreak();
    static InlineNode makeTab();

    bool hasTextMembers() const { return kind != Kind::LineBreak; }
    bool operator==(const InlineNode&) const = default;
};

// A child of the root.
struct Block {
    enum class Kind { ScriptParagraph, Outline, PageBreak, Paragraph };

    Kind kind = Kind::ScriptParagraph;
    QString scriptType = QStringLiteral("action"); // ScriptParagraph only; unknown keys are kept
    int outlineLevel = 1;                          // Outline only: 1, 2 or 3
    std::vector<InlineNode> children;              // empty for PageBreak
    // Common element members (not written for PageBreak).
    std::optional<QString> direction; // null, "ltr" or "rtl"
    QString format;                   // block alignment, always "" in documents we write
    int indent = 0;
    int textFormat = 0;               // written only when not 0
    QString textStyle;                // written only when not empty
    // ScriptParagraph only, meaningful on a cue: its speech is the right-hand half of a dual pair with
    // the speech before it. Written only when set, so documents without pairs keep their exact text.
    bool dualDialogue = false;

    static Block makeElement(const QString& scriptType, const QString& text = {});
    static Block makeOutline(int level, const QString& text);
    static Block makePageBreak();
    static Block makeParagraph(const QString& text = {});

    // Concatenated text of the text, tab and comment children; a line break counts as "\n" only when
    // lineBreaksAsNewlines is set (pagination counts them, extraction does not).
    QString text(bool lineBreaksAsNewlines = false) const;
    bool operator==(const Block&) const = default;
};

// The root: blocks only, plus the root's own element members.
struct Document {
    std::vector<Block> blocks;
    std::optional<QString> direction;
    QString format;
    int indent = 0;
    int textFormat = 0;
    QString textStyle;

    bool operator==(const Document&) const = default;
};

struct DocumentParseResult {
    std::optional<Document> document; // empty when the text could not be read
    QString error;                    // why, for the log; empty on success
    bool ok() const { return document.has_value(); }
};

// Reads the JSON text exactly as stored: no runs are merged or dropped. An unknown node type, a block
// where an inline node belongs (or the reverse), or malformed JSON fails the whole parse.
DocumentParseResult parseDocument(const QString& json);
DocumentParseResult parseDocument(const std::string& utf8Json);

// Writes the whole document with the members of every node in their fixed order, compact (no spaces).
QString serializeDocument(const Document& document);
std::string serializeDocumentUtf8(const Document& document);

// The merging rules the editor applies to every block it touches: adjacent plain text runs with equal
// format, detail, mode and style are joined; adjacent runs of the same comment (id and colour) with equal
// formats are joined; comment runs never join plain runs or other comments; empty runs are dropped.
void normalizeRuns(std::vector<InlineNode>& runs);
void normalizeDocument(Document& document);

} // namespace lumora
