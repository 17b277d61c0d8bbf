#include "formats/fountain_writer.h"

#include "common/log.h"
#include "formats/fountain_lines.h"

#include <QStringList>

namespace lumora {

namespace {

const QString HEADING = QStringLiteral("heading");
const QString SUBHEADING = QStringLiteral("subheading");
const QString ACTION = QStringLiteral("action");
const QString CHARACTER = QStringLiteral("character");
const QString DIALOGUE = QStringLiteral("dialogue");
const QString PARENTHETICAL = QStringLiteral("parenthetical");
const QString TRANSITION = QStringLiteral("transition");

const QString LOG_TAG = QStringLiteral("ScriptExport");

// One run's text with every character that would read as markup made plain: "*" and "_" always, a
// backslash before anything it could escape, the second "[" of "[[", and a "/" that ends the run (the
// next run may open with "*", and "/*" would start a boneyard).
void appendEscaped(QString& line, QStringView text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        const bool last = k + 1 == text.size();
        bool escape = c == QLatin1Char('*') || c == QLatin1Char('_');
        if (c == QLatin1Char('\\'))
            escape = last || fountain::isEscapable(text[k + 1]);
        else if (c == QLatin1Char('['))
            escape = k > 0 ? text[k - 1] == QLatin1Char('[') : line.endsWith(QLatin1Char('['));
        else if (c == QLatin1Char('/'))
            escape = last;
        if (escape)
            line += QLatin1Char('\\');
        line += c;
    }
}

void appendEmphasised(QString& line, QStringView text, int format)
{
    const bool bold = format & FormatBold;
    const bool italic = format & FormatItalic;
    const QLatin1StringView marker = bold && italic ? QLatin1StringView("***")
        : bold                                      ? QLatin1StringView("**")
        : italic                                    ? QLatin1StringView("*")
                                                    : QLatin1StringView("");
    line += marker;
    appendEscaped(line, text);
    line += marker;
}

QString plainEscaped(const QString& text)
{
    QString out;
    appendEscaped(out, text);
    return out;
}

// The element's lines, split at its line breaks, with emphasis markers and escapes. Underline is
// outermost and spans runs: "_a **b** c_" rather than a pair of markers around every run.
QStringList elementLines(const Block& block)
{
    QStringList lines(1);
    bool underlined = false;
    const auto underline = [&](bool on) {
        if (on != underlined)
            lines.back() += QLatin1Char('_');
        underlined = on;
    };
    for (const InlineNode& node : block.children) {
        switch (node.kind) {
        case InlineNode::Kind::Text:
        case InlineNode::Kind::Comment:
            // An empty run is invisible in the editor; its markers alone ("****") would show in the file.
            if (!node.text.isEmpty()) {
                underline(node.format & FormatUnderline);
                appendEmphasised(lines.back(), node.text, node.format);
            }
            break;
        case InlineNode::Kind::Tab: lines.back() += node.text; break;
        case InlineNode::Kind::LineBreak:
            underline(false);
            lines.append(QString());
            break;
        }
    }
    underline(false);
    return lines;
}

QString elementType(const Block& block)
{
    return block.kind == Block::Kind::ScriptParagraph ? block.scriptType : ACTION;
}

bool startsWithMarker(QStringView t)
{
    static const QLatin1StringView markers(".@>!#=~");
    return !t.isEmpty() && markers.contains(t.front());
}

// Lines other readers take for transitions by their words alone.
bool isFixedTransition(QStringView t)
{
    return t == QLatin1StringView("FADE OUT.") || t == QLatin1StringView("FADE TO BLACK.")
        || t == QLatin1StringView("CUT TO BLACK.");
}

// Whether an action paragraph must open with "!" to read as action: anything that would make its
// first line a heading, transition, cue, section, synopsis, page break or title page, here or in
// other Fountain readers.
bool actionNeedsForcing(QStringView t, bool moreLines, bool opensFile)
{
    if (startsWithMarker(t) || fountain::isSceneHeading(t) || fountain::endsLikeTransition(t) || isFixedTransition(t))
        return true;
    if (moreLines && (fountain::hasCueShape(t) || t == t.toString().toUpper()))
        return true;
    QString key;
    return opensFile && fountain::splitKeyLine(t, &key) && fountain::isTitlePageKey(key);
}

// The later lines of an action paragraph: "!" before those that would end it.
bool continuationNeedsForcing(QStringView t)
{
    return startsWithMarker(t) || fountain::isSceneHeading(t);
}

// A backslash that opens a line before a character it does not escape marks the line as plain text
// and is dropped on reading; one that belongs to the text is doubled.
bool opensWithLoneBackslash(QStringView t)
{
    return t.size() > 1 && t.front() == QLatin1Char('\\') && !fountain::isEscapable(t[1]);
}

// Lines of a speech: a backslash before what would end the speech, start another cue or, for other
// readers, turn the line into lyrics.
QString dialogueLine(const QString& line)
{
    const QStringView t = QStringView(line).trimmed();
    if (t.isEmpty())
        return QStringLiteral("  ");
    if (opensWithLoneBackslash(t))
        return QLatin1Char('\\') + t.toString();
    const bool escapesLine = t.startsWith(QLatin1Char('@')) || t.startsWith(QLatin1Char('~'))
        || fountain::isSceneHeading(t) || fountain::isPageBreak(t);
    return escapesLine ? QLatin1Char('\\') + t.toString() : line;
}

QString actionText(const QStringList& lines, bool opensFile)
{
    QString out;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString& line = lines[k];
        const QStringView t = QStringView(line).trimmed();
        if (k > 0)
            out += QLatin1Char('\n');
        if (t.isEmpty() && k > 0) {
            out += QStringLiteral("  ");
            continue;
        }
        const QString text = opensWithLoneBackslash(t) ? QLatin1Char('\\') + t.toString() : line;
        const QStringView shown = QStringView(text).trimmed();
        const bool force = k == 0 ? actionNeedsForcing(shown, lines.size() > 1, opensFile) : continuationNeedsForcing(shown);
        if (force)
            out += QLatin1Char('!');
        out += text;
    }
    return out;
}

QString centeredText(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            out << QLatin1Char('>') + line.trimmed() + QLatin1Char('<');
    }
    return out.join(QLatin1Char('\n'));
}

QString dialogueText(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out << dialogueLine(line);
    return out.join(QLatin1Char('\n'));
}

// One line for the elements that are one line on the page; a line break inside them becomes a space.
QString oneLine(const QStringList& lines)
{
    QStringList words;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            words << line.trimmed();
    }
    return words.join(QLatin1Char(' '));
}

QString scriptElementText(const Block& block, const QStringList& lines, bool opensFile)
{
    const QString type = elementType(block);
    if (type == HEADING || type == SUBHEADING)
        return QLatin1Char('.') + oneLine(lines);
    if (type == CHARACTER)
        return QLatin1Char('@') + oneLine(lines) + (block.dualDialogue ? QStringLiteral(" ^") : QString());
    if (type == PARENTHETICAL) {
        const QString text = oneLine(lines);
        if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
            return text;
        return QLatin1Char('(') + text + QLatin1Char(')');
    }
    if (type == TRANSITION)
        return QStringLiteral("> ") + oneLine(lines);
    if (type == DIALOGUE)
        return dialogueText(lines);
    if (block.format == QLatin1String("center"))
        return centeredText(lines);
    return actionText(lines, opensFile);
}

// "#", "##" or "###" and the entry's title: the level's prefix is part of the stored text.
QString sectionText(const Block& block)
{
    QString text = oneLine(elementLines(block));
    qsizetype start = 0;
    while (start < text.size() && (text[start] == QLatin1Char('#') || text[start].isSpace()))
        ++start;
    text = text.mid(start);
    if (text.isEmpty())
        return {};
    return QString(qBound(1, block.outlineLevel, 3), QLatin1Char('#')) + QLatin1Char(' ') + text;
}

// The Fountain text of one top-level block, empty for a block that is not written.
QString blockText(const Block& block, bool opensFile)
{
    switch (block.kind) {
    case Block::Kind::PageBreak: return QStringLiteral("===");
    case Block::Kind::Outline: return sectionText(block);
    case Block::Kind::Paragraph: {
        const QStringList lines = elementLines(block);
        const QString text = oneLine(lines);
        // A synopsis read from Fountain keeps its "=": written back as it came.
        if (fountain::isSynopsis(text))
            return text;
        if (text.isEmpty())
            return {};
        return actionText(lines, opensFile);
    }
    case Block::Kind::ScriptParagraph: {
        QStringList lines = elementLines(block);
        if (oneLine(lines).isEmpty())
            return {};
        // An empty first line would read as the blank line that ends a paragraph.
        while (lines.front().trimmed().isEmpty())
            lines.removeFirst();
        return scriptElementText(block, lines, opensFile);
    }
    }
    return {};
}

bool hangsUnderCue(const QString& type)
{
    return type == DIALOGUE || type == PARENTHETICAL;
}

} // namespace

QString fountainTitleBlock(const std::optional<TitlePageFields>& titlePage)
{
    if (!titlePage)
        return {};
    QStringList lines;
    // A value of several lines goes under its key, each line indented by three spaces.
    const auto add = [&lines](QLatin1StringView key, const QString& value) {
        if (value.isEmpty())
            return;
        const QStringList parts = value.split(QLatin1Char('\n'));
        if (parts.size() == 1) {
            lines << key + QStringLiteral(": ") + plainEscaped(value);
            return;
        }
        // A blank line would end the title page: an empty line inside the value cannot be written.
        lines << key + QLatin1Char(':');
        for (const QString& part : parts) {
            if (!part.trimmed().isEmpty())
                lines << QStringLiteral("   ") + plainEscaped(part.trimmed());
        }
    };
    add(QLatin1StringView("Title"), titlePage->title);
    add(QLatin1StringView("Credit"), titlePage->writtenBy);
    add(QLatin1StringView("Author"), titlePage->author);
    add(QLatin1StringView("Source"), titlePage->basedOn);
    add(QLatin1StringView("Draft date"), titlePage->draftDate);
    add(QLatin1StringView("Copyright"), titlePage->copyright);
    add(QLatin1StringView("Contact"), titlePage->contactInfo);
    if (lines.isEmpty())
        return {};
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

QString fountainElementText(const Block& block)
{
    return elementLines(block).join(QLatin1Char('\n'));
}

// A blank line after every block, except that the lines of a speech hang under their cue.
QString writeFountain(const Document& document, const std::optional<TitlePageFields>& titlePage)
{
    QString out = fountainTitleBlock(titlePage);
    bool first = true; // the title block already ends in a blank line
    bool inSpeech = false;
    for (const Block& block : document.blocks) {
        const QString text = blockText(block, first && out.isEmpty());
        if (text.isEmpty())
            continue;
        const QString type = block.kind == Block::Kind::ScriptParagraph ? block.scriptType : QString();
        const bool hangs = inSpeech && hangsUnderCue(type);
        if (!first)
            out += hangs ? QLatin1StringView("\n") : QLatin1StringView("\n\n");
        out += text;
        inSpeech = type == CHARACTER || hangs;
        first = false;
    }
    return out;
}

QString fountainFileName(const QString& scriptTitle)
{
    const QLatin1StringView extension(".fountain");
    return scriptTitle.endsWith(extension) ? scriptTitle : scriptTitle + extension;
}

ExportedFile exportFountain(const QString& documentText, const QString& scriptTitle,
                            const std::optional<TitlePageFields>& titlePage)
{
    ExportedFile file;
    const DocumentParseResult parsed = parseDocument(documentText);
    if (!parsed.ok()) {
        file.result.error = QStringLiteral("Failed to convert script to Fountain format");
        log::error(LOG_TAG, QStringLiteral("Error exporting Fountain file: ") + file.result.error);
        return file;
    }
    file.data = writeFountain(*parsed.document, titlePage).toUtf8();
    file.fileName = fountainFileName(scriptTitle);
    file.mediaType = FOUNTAIN_MEDIA_TYPE;
    file.result.success = true;
    log::info(LOG_TAG, QStringLiteral("Successfully exported Fountain file: ") + scriptTitle);
    return file;
}

} // namespace lumora
