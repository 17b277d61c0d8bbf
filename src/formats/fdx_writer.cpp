/*
 * Turns a stored script into the bytes, name and media type of an FDX download. exportFdx parses
 * the text and hands the document to writeFdx, which appends the title page and then one piece per
 * block, with the two speeches of a dual dialogue grouped together. The XML is joined from plain
 * strings, so white space is placed by hand and the script's own text has to pass through
 * escapeFdxText on its way in.
 */
#include "formats/fdx_writer.h"

#include "common/log.h"
#include "editor/dual_dialogue.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace lumora {

namespace {

const QString LOG_TAG = QStringLiteral("ScriptExport");

// The gap between 0xD7FF and 0xE000 holds the surrogates, so half a pair tested alone fails.
// escapeFdxText therefore copies whole pairs before it asks here.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// A block that is no script paragraph is written as action, so its text still reaches the file.
QString elementType(const Block& block)
{
    return block.kind == Block::Kind::ScriptParagraph ? block.scriptType : QStringLiteral("action");
}

QString titlePagePart(const std::optional<TitlePageFields>& titlePage)
{
    if (!titlePage)
        return {};
    // Entries are collected first so that the TitlePage element is left out when there are none.
    std::vector<std::pair<QLatin1StringView, QString>> entries;
    const auto add = [&entries](QLatin1StringView type, const QString& value) {
        if (!value.isEmpty())
            entries.emplace_back(type, value);
    };
    add(QLatin1StringView("Title"), titlePage->title);
    add(QLatin1StringView("Credit"), titlePage->writtenBy);
    add(QLatin1StringView("Author"), titlePage->author);
    add(QLatin1StringView("Based On"), titlePage->basedOn);
    add(QLatin1StringView("Draft Date"), titlePage->draftDate);
    add(QLatin1StringView("Copyright"), titlePage->copyright);
    // Blank lines inside the contact are kept as empty Contact paragraphs: "A", a blank line and
    // "B" give three entries, which readFdxTitlePage joins back into the same three lines.
    if (!titlePage->contactInfo.isEmpty()) {
        for (const QString& line : titlePage->contactInfo.split(QLatin1Char('\n')))
            entries.emplace_back(QLatin1StringView("Contact"), line);
    }
    if (entries.empty())
        return {};
    QString out = QStringLiteral("\n  <TitlePage>\n");
    for (const auto& [type, value] : entries) {
        out += QStringLiteral("\n    <Paragraph>\n      <Type>") + type + QStringLiteral("</Type>\n      <Text>")
            + escapeFdxText(value) + QStringLiteral("</Text>\n    </Paragraph>");
    }
    out += QStringLiteral("\n  </TitlePage>");
    return out;
}

// The flags are tested in a fixed order, so equal formats give equal strings, which textElements
// compares. Bold with underline gives "Bold+Underline"; no flag gives an empty string, for which
// no Style attribute is written.
QString styleOf(int format)
{
    QStringList parts;
    if (format & FormatBold)
        parts << QStringLiteral("Bold");
    if (format & FormatItalic)
        parts << QStringLiteral("Italic");
    if (format & FormatUnderline)
        parts << QStringLiteral("Underline");
    return parts.join(QLatin1Char('+'));
}

// The Text elements of a paragraph: one per stretch of equal style, written back to back so that no
// white space comes between them; a line break is a line feed inside the text.
QString textElements(const Block& block)
{
    std::vector<std::pair<QString, QString>> pieces; // style, text
    for (const InlineNode& node : block.children) {
        const bool styled = node.kind == InlineNode::Kind::Text || node.kind == InlineNode::Kind::Comment;
        // A node that is neither text nor comment, such as a line break, takes the style of the
        // piece before it. Bold "A", a break and bold "B" thus stay one Text element instead of
        // being split in three.
        const QString style = styled ? styleOf(node.format) : (pieces.empty() ? QString() : pieces.back().first);
        const QString text = node.kind == InlineNode::Kind::LineBreak ? QStringLiteral("\n") : node.text;
        // Skipping empty text before the style check avoids empty Text elements and needless
        // splits between equal styles.
        if (text.isEmpty())
            continue;
        if (pieces.empty() || pieces.back().first != style)
            pieces.emplace_back(style, QString());
        pieces.back().second += text;
    }
    QString out;
    for (const auto& [style, text] : pieces) {
        out += style.isEmpty() ? QStringLiteral("<Text>") : QStringLiteral("<Text Style=\"") + style + QStringLiteral("\">");
        out += escapeFdxText(text) + QStringLiteral("</Text>");
    }
    return out;
}

// One paragraph at the given indent; empty for a block without text.
QString paragraphPiece(const Block& block, const QString& indent)
{
    if (block.text(true).trimmed().isEmpty())
        return {};
    const QString alignment = block.format == QLatin1String("center") ? QStringLiteral(" Alignment=\"Center\"") : QString();
    // The line feed comes before the paragraph, not after it, so pieces can be appended one after
    // another. Indentation stands outside the Text elements, where it does not become part of the
    // script.
    return QLatin1Char('\n') + indent + QStringLiteral("<Paragraph Type=\"")
        + escapeFdxText(fdxTypeForElement(elementType(block))) + QStringLiteral("\"") + alignment
        + QStringLiteral(">\n  ") + indent + textElements(block) + QLatin1Char('\n') + indent
        + QStringLiteral("</Paragraph>");
}

} // namespace

// Keys are compared exactly, including case, so "Heading" would fall through to the default.
QString fdxTypeForElement(const QString& elementType)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> TYPES[] = {
        {QLatin1StringView("heading"), QLatin1StringView("Scene Heading")},
        {QLatin1StringView("subheading"), QLatin1StringView("General")},
        {QLatin1StringView("action"), QLatin1StringView("Action")},
        {QLatin1StringView("character"), QLatin1StringView("Character")},
        {QLatin1StringView("dialogue"), QLatin1StringView("Dialogue")},
        {QLatin1StringView("parenthetical"), QLatin1StringView("Parenthetical")},
        {QLatin1StringView("transition"), QLatin1StringView("Transition")},
    };
    for (const auto& [key, type] : TYPES) {
        if (elementType == key)
            return type;
    }
    return QStringLiteral("Action");
}

// Works in a single pass over the source, so the "&" of an inserted entity is not escaped again:
// "<" becomes "&lt;", not "&amp;lt;".
QString escapeFdxText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character above U+FFFF takes two QChars. Both are copied here and the index moves past
        // the second, because the switch below looks at one unit at a time and would drop each
        // half.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QLatin1StringView("&amp;"); break;
        case '<': out += QLatin1StringView("&lt;"); break;
        case '>': out += QLatin1StringView("&gt;"); break;
        case '"': out += QLatin1StringView("&quot;"); break;
        case '\'': out += QLatin1StringView("&apos;"); break;
        default:
            if (isXmlCharacter(c.unicode()) && !c.isSurrogate())
                out += c;
        }
    }
    return out;
}

QString writeFdx(const Document& document, const std::optional<TitlePageFields>& titlePage)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<FinalDraft DocumentType=\"Script\" Template=\"Normal\" Version=\"1\">\n");
    out += titlePagePart(titlePage);
    out += QStringLiteral("\n  <Content>\n");
    // The loop holds one iterator into the pairs and moves it on only when it reaches that pair's
    // left cue. This relies on the pairs being in ascending order without overlap.
    const std::vector<DualPair> pairs = findDualPairs(document.blocks);
    auto pair = pairs.begin();
    for (int i = 0; i < int(document.blocks.size()); ++i) {
        if (pair != pairs.end() && pair->leftCue == i) {
            // Both speeches of a pair inside one untyped paragraph, as Final Draft groups them.
            out += QStringLiteral("\n    <Paragraph>\n      <DualDialogue>");
            for (int k = pair->leftCue; k < pair->end; ++k)
                out += paragraphPiece(document.blocks[std::size_t(k)], QStringLiteral("        "));
            out += QStringLiteral("\n      </DualDialogue>\n    </Paragraph>");
            // The end is exclusive and the loop still adds one: with leftCue 4 and end 8, blocks 4
            // to 7 are written, i becomes 7 and the next round starts at 8, where another pair may
            // begin.
            i = pair->end - 1;
            ++pair;
            continue;
        }
        out += paragraphPiece(document.blocks[std::size_t(i)], QStringLiteral("    "));
    }
    out += QStringLiteral("\n  </Content>\n</FinalDraft>");
    return out;
}

// The extension test is case-sensitive, and an empty title gives just ".fdx".
QString fdxFileName(const QString& scriptTitle)
{
    const QLatin1StringView extension(".fdx");
    return scriptTitle.endsWith(extension) ? scriptTitle : scriptTitle + extension;
}

ExportedFile exportFdx(const QString& documentText, const QString& scriptTitle,
                       const std::optional<TitlePageFields>& titlePage)
{
    ExportedFile file;
    const DocumentParseResult parsed = parseDocument(documentText);
    // The document may be dereferenced only after this check. On failure the caller gets the error
    // with no data or file name, and success is set only once the file is complete.
    if (!parsed.ok()) {
        file.result.error = QStringLiteral("Failed to convert script to FDX format");
        log::error(LOG_TAG, QStringLiteral("Error exporting FDX file: ") + file.result.error);
        return file;
    }
    // The bytes must be UTF-8, as the XML declaration written by writeFdx says.
    file.data = writeFdx(*parsed.document, titlePage).toUtf8();
    file.fileName = fdxFileName(scriptTitle);
    file.mediaType = FDX_MEDIA_TYPE;
    file.result.success = true;
    log::info(LOG_TAG, QStringLiteral("Successfully exported FDX file: ") + scriptTitle);
    return file;
}

} // namespace lumora
