#include "formats/fountain_reader.h"

#include "formats/fountain_lines.h"

#include "common/ids.h"

#include <QStringView>

#include <algorithm>
#include <map>

namespace lumora {

namespace {

using namespace fountain;

const QString HEADING = QStringLiteral("heading");
const QString ACTION = QStringLiteral("action");
const QString CHARACTER = QStringLiteral("character");
const QString DIALOGUE = QStringLiteral("dialogue");
const QString PARENTHETICAL = QStringLiteral("parenthetical");
const QString TRANSITION = QStringLiteral("transition");
const QString CENTER = QStringLiteral("center");

// ---------------------------------------------------------------------------------------------
// Notes and boneyard

// A note ends at its "]]", over blank lines if need be; another "[[" before it means this one was
// never closed, and it stays text rather than swallowing the script up to some later note's end.
// Returns the index of its "]]", or -1 with `stop` set to where the search gave up.
qsizetype findNoteEnd(QStringView text, qsizetype from, qsizetype& stop)
{
    for (qsizetype i = from; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char(']') && text[i + 1] == QLatin1Char(']'))
            return i;
        if (text[i] == QLatin1Char('[') && text[i + 1] == QLatin1Char('[')) {
            stop = i;
            return -1;
        }
    }
    stop = text.size();
    return -1;
}

// Boneyard may nest ("/* a /* b */ c */" is one span). Each "/*" is matched with its "*/" the way
// brackets are, in one pass; an opening without a match has no end and stays text.
class BoneyardSpans {
public:
    // Without any "/*" in the text there is nothing to match, and no pass is made.
    BoneyardSpans(QStringView text, bool present)
    {
        std::vector<std::size_t> open;
        for (qsizetype i = 0; present && i + 1 < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if (c == QLatin1Char('/') && text[i + 1] == QLatin1Char('*')) {
                open.push_back(m_opens.size());
                m_opens.push_back(i);
                m_ends.push_back(-1);
                ++i;
            } else if (c == QLatin1Char('*') && text[i + 1] == QLatin1Char('/') && !open.empty()) {
                m_ends[open.back()] = i;
                open.pop_back();
                ++i;
            }
        }
    }

    // The index of the "*/" that closes the "/*" at `at`, or -1.
    qsizetype endOf(qsizetype at) const
    {
        const auto found = std::lower_bound(m_opens.begin(), m_opens.end(), at);
        return found != m_opens.end() && *found == at ? m_ends[std::size_t(found - m_opens.begin())] : -1;
    }

private:
    std::vector<qsizetype> m_opens; // positions of "/*", ascending
    std::vector<qsizetype> m_ends;
};

// Where the next of one character lies, searched again only once passed: the scan over the text
// jumps from one character of interest to the next with the fast single-character search.
class NextOf {
public:
    NextOf(QStringView text, QChar c, bool present) : m_text(text), m_char(c), m_at(present ? -1 : text.size()) {}

    qsizetype from(qsizetype i)
    {
        if (m_at < i) {
            m_at = m_text.indexOf(m_char, i);
            if (m_at < 0)
                m_at = m_text.size();
        }
        return m_at;
    }

private:
    QStringView m_text;
    QChar m_char;
    qsizetype m_at;
};

// A note taken out of the text: where it stood in the text that remains, and what it said.
struct NoteSpan {
    qsizetype at;
    QString text;
};

// The text without its boneyard and note spans. Escaped characters are passed over, so the writer's
// "/\\*" and "[\\[" stay text. A span followed by white space or the line's end takes the white space
// before it along. Linear: a note search that found no end is not repeated for openings it passed.
QString withoutNotesAndBoneyard(QStringView text, bool hasBoneyard, bool hasNotes, std::vector<NoteSpan>* notes)
{
    QString out;
    out.reserve(text.size());
    const BoneyardSpans boneyard(text, hasBoneyard);
    NextOf backslash(text, QLatin1Char('\\'), true);
    NextOf slash(text, QLatin1Char('/'), hasBoneyard);
    NextOf bracket(text, QLatin1Char('['), hasNotes);
    qsizetype noNoteEndBefore = -1; // every "[[" before this index is unclosed
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype next = std::min({backslash.from(i), slash.from(i), bracket.from(i)});
        if (next > i) {
            out += text.mid(i, next - i);
            i = next;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            out += text.mid(i, 2);
            i += 2;
            continue;
        }
        const bool pair = i + 1 < text.size();
        qsizetype end = -1;
        if (pair && c == QLatin1Char('/') && text[i + 1] == QLatin1Char('*')) {
            end = boneyard.endOf(i);
        } else if (pair && c == QLatin1Char('[') && text[i + 1] == QLatin1Char('[') && i >= noNoteEndBefore) {
            qsizetype stop = 0;
            end = findNoteEnd(text, i + 2, stop);
            if (end < 0)
                noNoteEndBefore = stop;
        }
        if (end < 0) {
            out += c;
            ++i;
            continue;
        }
        const bool note = c == QLatin1Char('[');
        const qsizetype opening = i;
        i = end + 2;
        if (i >= text.size() || text[i].isSpace()) {
            while (!out.isEmpty() && (out.back() == QLatin1Char(' ') || out.back() == QLatin1Char('\t')))
                out.chop(1);
        }
        if (note && notes)
            notes->push_back({out.size(), text.mid(opening + 2, end - opening - 2).trimmed().toString()});
    }
    return out;
}

// Whether `first` is ever followed by `second`. Searching for the one character is far faster than for
// the pair, and scripts hold few slashes and brackets.
bool holdsPair(QStringView text, QChar first, QChar second)
{
    for (qsizetype at = text.indexOf(first); at >= 0 && at + 1 < text.size(); at = text.indexOf(first, at + 1)) {
        if (text[at + 1] == second)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Lines

// A "\r" before "\n" needs no handling: it goes with the rest of the line's white space. Only a
// text without any "\n" (a classic Mac file) is split at "\r", so that it is not read as one line.
std::vector<QStringView> splitLines(QStringView text)
{
    const QChar separator = !text.contains(QLatin1Char('\n')) && text.contains(QLatin1Char('\r'))
        ? QLatin1Char('\r')
        : QLatin1Char('\n');
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(separator, start);
        if (end < 0) {
            lines.push_back(text.mid(start));
            return lines;
        }
        lines.push_back(text.mid(start, end - start));
        start = end + 1;
    }
}

struct Line {
    QStringView trimmed;
    bool blank = false;
    bool indented = false; // opens with white space: in a title page, the value goes on
    bool spacer = false;  // exactly two spaces: an empty line inside a paragraph
    bool heading = false; // by prefix or forced
    bool forcedHeading = false;
    bool atSign = false;
    bool cueShape = false;
};

Line classify(QStringView raw)
{
    Line line;
    line.trimmed = raw.trimmed();
    line.blank = line.trimmed.isEmpty();
    if (line.blank) {
        const QStringView spaces = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        line.spacer = spaces == QLatin1StringView("  ");
        return line;
    }
    const QStringView t = line.trimmed;
    line.indented = raw.front().isSpace();
    line.forcedHeading = isForcedHeading(t);
    line.heading = line.forcedHeading || isHeadingByPrefix(t);
    line.atSign = t.startsWith(QLatin1Char('@'));
    line.cueShape = !line.atSign && !line.heading && hasCueShape(t);
    return line;
}

QStringView withoutLeading(QStringView text, QChar marker)
{
    return text.startsWith(marker) ? text.mid(1).trimmed() : text;
}

// "!" forces action; "! " is no marker, as other readers have it.
QStringView withoutForcingMark(QStringView text)
{
    if (text.size() > 1 && text.startsWith(QLatin1Char('!')) && !text[1].isSpace())
        return text.mid(1);
    return text;
}

// A backslash opening a line before a character it does not escape only keeps the line from reading as
// markup ("\\INT. is short" inside a speech); it is no part of the text.
QStringView withoutLineEscape(QStringView text)
{
    if (text.size() > 1 && text.front() == QLatin1Char('\\') && !isEscapable(text[1]))
        return text.mid(1);
    return text;
}

QString plainText(QStringView text)
{
    QString plain;
    for (const InlineNode& run : fountainEmphasisRuns(text.toString()))
        plain += run.text;
    return plain;
}

// ---------------------------------------------------------------------------------------------
// Title page

void setTitleField(TitlePageFields& page, const QString& key, const QString& value)
{
    QString* field = key == QLatin1String("title")                                    ? &page.title
        : key == QLatin1String("credit")                                               ? &page.writtenBy
        : key == QLatin1String("author") || key == QLatin1String("authors")            ? &page.author
        : key == QLatin1String("source")                                               ? &page.basedOn
        : key == QLatin1String("draft date") || key == QLatin1String("draftdate")
                || key == QLatin1String("date")                                        ? &page.draftDate
        : key == QLatin1String("copyright")                                            ? &page.copyright
        : key == QLatin1String("contact")                                              ? &page.contactInfo
                                                                                       : nullptr;
    // Notes, revisions and keys of other tools have no field of ours.
    const QString trimmed = value.trimmed();
    if (!field || trimmed.isEmpty())
        return;
    const QLatin1Char separator = field == &page.contactInfo ? QLatin1Char('\n') : QLatin1Char(' ');
    *field = field->isEmpty() ? trimmed : *field + separator + trimmed;
}

class FountainWalk {
public:
    explicit FountainWalk(QStringView text) : m_text(text)
    {
        const std::vector<QStringView> raw = splitLines(text);
        m_lines.reserve(raw.size());
        for (QStringView line : raw)
            m_lines.push_back(classify(line));
    }

    FountainScript run()
    {
        std::size_t i = titlePage();
        while (i < m_lines.size()) {
            if (m_lines[i].blank)
                ++i;
            else
                i = paragraph(i);
        }
        return std::move(m_script);
    }

    // Where each block's first line starts in the text, in block order.
    const std::vector<qsizetype>& blockStarts() const { return m_blockStarts; }

private:
    // Records where the block just added came from: the start of the line holding `from`.
    void placed(QStringView from)
    {
        const QChar* base = m_text.data();
        const bool inside = !m_text.isEmpty() && from.data() >= base && from.data() <= base + m_text.size();
        if (!inside) {
            m_blockStarts.push_back(m_blockStarts.empty() ? 0 : m_blockStarts.back());
            return;
        }
        const qsizetype offset = from.data() - base;
        m_blockStarts.push_back(offset == 0 ? 0 : m_text.lastIndexOf(QLatin1Char('\n'), offset - 1) + 1);
    }

    bool blankOrEnd(std::size_t i) const { return i >= m_lines.size() || m_lines[i].blank; }

    // The title page opens the file: its first line names a title page key. It ends at a blank line
    // (or, leniently, at a scene heading); each "Key:" line starts a field, other lines go on with it.
    std::size_t titlePage()
    {
        std::size_t i = 0;
        while (i < m_lines.size() && m_lines[i].blank)
            ++i;
        QString key;
        QStringView value;
        if (i >= m_lines.size() || !splitKeyLine(m_lines[i].trimmed, &key, &value) || !isTitlePageKey(key))
            return 0;
        TitlePageFields page;
        for (; i < m_lines.size() && !m_lines[i].blank && !m_lines[i].heading; ++i) {
            // An indented line goes on with the value above it, even one that holds a colon
            // ("    phone: 555-0100" under "Contact:").
            QString nextKey;
            if (!m_lines[i].indented && splitKeyLine(m_lines[i].trimmed, &nextKey, &value))
                key = nextKey;
            else
                value = m_lines[i].trimmed;
            setTitleField(page, key, plainText(value));
        }
        if (page != TitlePageFields())
            m_script.titlePage = page;
        return i;
    }

    bool isCue(std::size_t i) const
    {
        const Line& line = m_lines[i];
        if (line.atSign)
            return line.trimmed.size() > 1;
        return line.cueShape && !blankOrEnd(i + 1) && !m_lines[i + 1].heading;
    }

    // A heading inside a paragraph needs the blank line after it that headings have, unless forced.
    bool startsHeading(std::size_t i) const
    {
        const Line& line = m_lines[i];
        return line.forcedHeading || (line.heading && blankOrEnd(i + 1));
    }

    // Reads the paragraph starting at line i (not blank); returns the index of the line after it.
    std::size_t paragraph(std::size_t i)
    {
        const Line& line = m_lines[i];
        const QStringView t = line.trimmed;
        if (isPageBreak(t)) {
            m_script.document.blocks.push_back(Block::makePageBreak());
            placed(t);
            return i + 1;
        }
        if (t.startsWith(QLatin1Char('!')) && withoutForcingMark(t).size() < t.size())
            return actionParagraph(i);
        if (const int depth = sectionDepth(t)) {
            // A bare "#" names nothing: an outline entry without a title is not kept.
            if (const QStringView title = t.mid(depth).trimmed(); !title.isEmpty())
                addSection(depth, title);
            return i + 1;
        }
        if (isSynopsis(t)) {
            Block synopsis = Block::makeParagraph();
            synopsis.children = fountainEmphasisRuns(t.toString());
            m_script.document.blocks.push_back(std::move(synopsis));
            placed(t);
            return i + 1;
        }
        if (line.heading) {
            addElement(HEADING, line.forcedHeading ? withoutLeading(t, QLatin1Char('.')) : t);
            return i + 1;
        }
        if (isCentered(t))
            return centeredParagraph(i);
        if (isForcedTransition(t) || (endsLikeTransition(t) && (blankOrEnd(i + 1) || m_lines[i + 1].heading))) {
            addElement(TRANSITION, withoutLeading(t, QLatin1Char('>')));
            return i + 1;
        }
        if (isCue(i))
            return dialogueBlock(i);
        return actionParagraph(i);
    }

    // What ends an action paragraph without a blank line: a line that can only be something else.
    bool breaksAction(std::size_t i) const
    {
        const Line& line = m_lines[i];
        const QStringView t = line.trimmed;
        return startsHeading(i) || t.startsWith(QLatin1Char('>')) || (line.atSign && t.size() > 1)
            || isPageBreak(t) || sectionDepth(t) > 0 || isSynopsis(t);
    }

    std::size_t actionParagraph(std::size_t i)
    {
        Block& block = addElement(ACTION, withoutForcingMark(m_lines[i].trimmed));
        std::size_t j = i + 1;
        for (; j < m_lines.size(); ++j) {
            const Line& line = m_lines[j];
            if (line.blank && !line.spacer)
                break;
            if (!line.blank && breaksAction(j))
                break;
            appendLine(block, withoutForcingMark(line.trimmed));
        }
        return j;
    }

    std::size_t centeredParagraph(std::size_t i)
    {
        const auto inner = [this](std::size_t k) {
            const QStringView t = m_lines[k].trimmed;
            return t.mid(1, t.size() - 2).trimmed();
        };
        Block& block = addElement(ACTION, inner(i));
        block.format = CENTER;
        std::size_t j = i + 1;
        for (; j < m_lines.size() && !m_lines[j].blank && isCentered(m_lines[j].trimmed); ++j)
            appendLine(block, inner(j));
        return j;
    }

    // The speech runs to the blank line: capitals inside it are dialogue, as in hard-wrapped speeches;
    // only "@" starts another cue.
    std::size_t dialogueBlock(std::size_t i)
    {
        QStringView cue = withoutLeading(m_lines[i].trimmed, QLatin1Char('@'));
        // A trailing caret makes this speech the right-hand half of a dual pair; the caret is markup.
        const bool dual = cue.size() > 1 && cue.endsWith(QLatin1Char('^'));
        if (dual)
            cue = cue.chopped(1).trimmed();
        addElement(CHARACTER, cue).dualDialogue = dual;
        Block* dialogue = nullptr;
        std::size_t j = i + 1;
        for (; j < m_lines.size(); ++j) {
            const Line& line = m_lines[j];
            if (line.blank && !(line.spacer && dialogue))
                break;
            if (!line.blank && (isCue(j) && line.atSign))
                break;
            if (!line.blank && (startsHeading(j) || isPageBreak(line.trimmed)))
                break;
            if (!line.blank && isParenthetical(line.trimmed)) {
                addElement(PARENTHETICAL, line.trimmed);
                dialogue = nullptr;
            } else if (dialogue) {
                appendLine(*dialogue, line.trimmed);
            } else {
                dialogue = &addElement(DIALOGUE, line.trimmed);
            }
        }
        return j;
    }

    void addSection(int depth, QStringView title)
    {
        const int level = std::min(depth, 3);
        Block outline = Block::makeOutline(level, {});
        outline.children = fountainEmphasisRuns(QString(level, QLatin1Char('#')) + QLatin1Char(' ') + title.toString());
        m_script.document.blocks.push_back(std::move(outline));
        placed(title);
    }

    // The returned reference is valid until the next block is added.
    Block& addElement(const QString& type, QStringView text)
    {
        Block block = Block::makeElement(type);
        block.children = fountainEmphasisRuns(withoutLineEscape(text).toString());
        m_script.document.blocks.push_back(std::move(block));
        placed(text);
        return m_script.document.blocks.back();
    }

    static void appendLine(Block& block, QStringView text)
    {
        block.children.push_back(InlineNode::makeLineBreak());
        for (InlineNode& run : fountainEmphasisRuns(withoutLineEscape(text).toString()))
            block.children.push_back(std::move(run));
    }

    QStringView m_text;
    std::vector<Line> m_lines;
    FountainScript m_script;
    std::vector<qsizetype> m_blockStarts;
};

bool hasTextRun(const Block& block)
{
    return std::any_of(block.children.begin(), block.children.end(), [](const InlineNode& n) {
        return n.kind == InlineNode::Kind::Text && !n.text.isEmpty();
    });
}

// The block a note standing at `at` belongs to: the one whose lines hold it, or the nearest one before
// it (after it, at the very top) that has text to mark. -1 when no block has text.
int noteBlock(const std::vector<Block>& blocks, const std::vector<qsizetype>& starts, qsizetype at)
{
    const auto after = std::upper_bound(starts.begin(), starts.end(), at);
    const int holder = std::max(0, int(after - starts.begin()) - 1);
    for (int k = holder; k >= 0; --k) {
        if (hasTextRun(blocks[std::size_t(k)]))
            return k;
    }
    for (int k = holder + 1; k < int(blocks.size()); ++k) {
        if (hasTextRun(blocks[std::size_t(k)]))
            return k;
    }
    return -1;
}

// Every note becomes a comment on its element; notes in the same element share one comment.
void attachNotes(FountainScript& script, const std::vector<qsizetype>& starts, const std::vector<NoteSpan>& notes)
{
    std::vector<Block>& blocks = script.document.blocks;
    std::map<int, QStringList> byBlock;
    for (const NoteSpan& note : notes) {
        const int k = note.text.isEmpty() ? -1 : noteBlock(blocks, starts, note.at);
        if (k >= 0)
            byBlock[k].append(note.text);
    }
    for (const auto& [k, texts] : byBlock) {
        const QString commentId = QStringLiteral("comment-") + uuidV4();
        for (InlineNode& run : blocks[std::size_t(k)].children) {
            if (run.kind == InlineNode::Kind::Text && !run.text.isEmpty()) {
                run.kind = InlineNode::Kind::Comment;
                run.commentId = commentId;
                run.color = QStringLiteral("yellow");
            }
        }
        script.notes.push_back({commentId, texts.join(QStringLiteral("\n\n"))});
    }
}

} // namespace

FountainScript readFountainScript(const QString& text, bool notesAsComments)
{
    QStringView view(text);
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    const bool hasBoneyard = holdsPair(view, QLatin1Char('/'), QLatin1Char('*'));
    const bool hasNotes = holdsPair(view, QLatin1Char('['), QLatin1Char('['));
    if (!hasBoneyard && !hasNotes)
        return FountainWalk(view).run();
    std::vector<NoteSpan> notes;
    const QString cleaned = withoutNotesAndBoneyard(view, hasBoneyard, hasNotes, notesAsComments ? &notes : nullptr);
    FountainWalk walk(cleaned);
    FountainScript script = walk.run();
    if (!notes.empty())
        attachNotes(script, walk.blockStarts(), notes);
    return script;
}

Document readFountainDocument(const QString& text)
{
    return readFountainScript(text).document;
}

QString parseFountainText(const QString& text)
{
    return serializeDocument(readFountainDocument(text));
}

} // namespace lumora
