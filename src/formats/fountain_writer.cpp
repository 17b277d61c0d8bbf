#include "formats/fountain_writer.h"

#include "common/log.h"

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

QString emphasised(const QString& text, int format)
{
    const bool bold = format & FormatBold;
    const bool italic = format & FormatItalic;
    const QLatin1StringView marker = bold && italic ? QLatin1StringView("***")
        : bold                                      ? QLatin1StringView("**")
        : italic                                    ? QLatin1StringView("*")
                                                    : QLatin1StringView("");
    QString out = marker + text + marker;
    if (format & FormatUnderline)
        out = QLatin1Char('_') + out + QLatin1Char('_');
    return out;
}

QString elementType(const Block& block)
{
    return block.kind == Block::Kind::ScriptParagraph ? block.scriptType : ACTION;
}

QString elementLine(const QString& type, const QString& text)
{
    if (type == HEADING || type == SUBHEADING)
        return QLatin1Char('.') + text;
    if (type == CHARACTER)
        return QLatin1Char('@') + text;
    if (type == PARENTHETICAL) {
        const QString trimmed = text.trimmed();
        if (trimmed.startsWith(QLatin1Char('(')) && trimmed.endsWith(QLatin1Char(')')))
            return trimmed;
        return QLatin1Char('(') + trimmed + QLatin1Char(')');
    }
    if (type == TRANSITION)
        return QStringLiteral("> ") + text;
    return text;
}

// Dialogue and parentheticals hang under their cue, so only action after them needs a blank line to
// end the speech. A type this program does not know is written like action and separated like it.
QLatin1StringView separator(const QString& type, const QString& previous)
{
    if (type == HEADING || type == SUBHEADING || type == CHARACTER || type == TRANSITION)
        return QLatin1StringView("\n\n");
    if (type == DIALOGUE || type == PARENTHETICAL)
        return QLatin1StringView("\n");
    return previous == DIALOGUE || previous == PARENTHETICAL ? QLatin1StringView("\n\n") : QLatin1StringView("\n");
}

} // namespace

QString fountainTitleBlock(const std::optional<TitlePageFields>& titlePage)
{
    if (!titlePage)
        return {};
    QStringList lines;
    const auto add = [&lines](QLatin1StringView key, const QString& value) {
        if (!value.isEmpty())
            lines << key + value;
    };
    add(QLatin1StringView("Title: "), titlePage->title);
    add(QLatin1StringView("Credit: "), titlePage->writtenBy);
    add(QLatin1StringView("Author: "), titlePage->author);
    add(QLatin1StringView("Source: "), titlePage->basedOn);
    add(QLatin1StringView("Draft date: "), titlePage->draftDate);
    add(QLatin1StringView("Copyright: "), titlePage->copyright);
    if (!titlePage->contactInfo.isEmpty()) {
        const QStringList contact = titlePage->contactInfo.split(QLatin1Char('\n'));
        if (contact.size() == 1) {
            lines << QStringLiteral("Contact: ") + contact.front();
        } else {
            lines << QStringLiteral("Contact:");
            for (const QString& line : contact)
                lines << QStringLiteral("   ") + line;
        }
    }
    if (lines.isEmpty())
        return {};
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

QString fountainElementText(const Block& block)
{
    QString text;
    for (const InlineNode& node : block.children) {
        switch (node.kind) {
        case InlineNode::Kind::Text:
        case InlineNode::Kind::Comment:
            // An empty run is invisible in the editor; its markers alone ("****") would show in the file.
            if (!node.text.isEmpty())
                text += emphasised(node.text, node.format);
            break;
        case InlineNode::Kind::Tab:
            text += node.text;
            break;
        case InlineNode::Kind::LineBreak:
            break;
        }
    }
    return text;
}

QString writeFountain(const Document& document, const std::optional<TitlePageFields>& titlePage)
{
    QString out = fountainTitleBlock(titlePage);
    bool first = true; // the title block already ends in a blank line
    QString previous;
    for (const Block& block : document.blocks) {
        const QString text = fountainElementText(block);
        if (text.trimmed().isEmpty())
            continue;
        const QString type = elementType(block);
        if (!first)
            out += separator(type, previous);
        out += elementLine(type, text);
        previous = type;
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
