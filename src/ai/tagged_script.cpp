/*
 * Converts an editor document to tagged text and cuts that text down to what a model request can
 * carry. The document is flattened to one line per element, and the context functions then split
 * those lines into scenes at the heading tags and keep whole scenes while a character limit
 * allows. New scenes get the end of the script as context, a rewrite gets the neighbours of its
 * scene. Apart from constant tables nothing is kept between calls.
 */
#include "ai/tagged_script.h"

#include "common/constants.h"
#include "common/log.h"
#include "editor/document.h"

#include <QHash>

namespace lumora {

namespace {
const QString kHeadingTag = QStringLiteral("[HEADING]");
const QString kNewline = QStringLiteral("\n");

// Reading accepts both PAREN and PARENTHETICAL for a parenthetical, while writing uses PAREN
// alone, so the two tables are not exact mirrors. A new element type needs an entry in both.
const QHash<QString, QString>& tagsToTypes()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("HEADING"), QStringLiteral("heading")},
        {QStringLiteral("SUBHEADING"), QStringLiteral("subheading")},
        {QStringLiteral("ACTION"), QStringLiteral("action")},
        {QStringLiteral("CHARACTER"), QStringLiteral("character")},
        {QStringLiteral("DIALOGUE"), QStringLiteral("dialogue")},
        {QStringLiteral("PAREN"), QStringLiteral("parenthetical")},
        {QStringLiteral("PARENTHETICAL"), QStringLiteral("parenthetical")},
        {QStringLiteral("TRANSITION"), QStringLiteral("transition")},
    };
    return table;
}
} // namespace

QString tagOfElementType(const QString& type)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("heading"), QStringLiteral("HEADING")},
        {QStringLiteral("subheading"), QStringLiteral("SUBHEADING")},
        {QStringLiteral("action"), QStringLiteral("ACTION")},
        {QStringLiteral("character"), QStringLiteral("CHARACTER")},
        {QStringLiteral("dialogue"), QStringLiteral("DIALOGUE")},
        {QStringLiteral("parenthetical"), QStringLiteral("PAREN")},
        {QStringLiteral("transition"), QStringLiteral("TRANSITION")},
    };
    return table.value(type, QStringLiteral("ACTION"));
}

std::optional<QString> elementTypeOfTag(const QString& tag)
{
    const auto it = tagsToTypes().constFind(tag);
    if (it == tagsToTypes().constEnd())
        return std::nullopt;
    return *it;
}

QString scriptAsTaggedText(const QString& documentJson)
{
    const DocumentParseResult parsed = parseDocument(documentJson);
    if (!parsed.ok()) {
        log::warn(QStringLiteral("AI Context"), QStringLiteral("Could not parse editor content: %1").arg(parsed.error));
        return {};
    }
    QStringList lines;
    for (const Block& block : parsed.document->blocks) {
        if (block.kind != Block::Kind::ScriptParagraph)
            continue;
        const QString text = block.text();
        // Trimming serves only the blank test; the text itself is written with its own spacing.
        if (text.trimmed().isEmpty())
            continue;
        lines.append(QLatin1Char('[') + tagOfElementType(block.scriptType) + QStringLiteral("] ") + text);
    }
    return lines.join(kNewline);
}

QStringList splitTaggedScenes(const QString& taggedText)
{
    QStringList chunks;
    QStringList current;
    bool inScene = false;
    for (const QString& line : taggedText.split(kNewline)) {
        // A heading closes the scene collected so far and opens the next. "[SUBHEADING]" does not
        // match this prefix, so subheadings stay inside their scene.
        if (line.startsWith(kHeadingTag)) {
            if (inScene)
                chunks.append(current.join(kNewline));
            current = {line};
            inScene = true;
        } else if (inScene) {
            current.append(line);
        }
    }
    // No heading follows the last scene, so it is closed here.
    if (inScene)
        chunks.append(current.join(kNewline));
    return chunks;
}

QString shortenContext(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    const QStringList chunks = splitTaggedScenes(text);
    QString kept;
    int count = 0;
    for (const QString& chunk : chunks) {
        // The extra 1 stands for the line feed between scenes. With a limit of 10, scenes of 4 and
        // 5 characters both fit (4 + 5 + 1 = 10), but with 4 and 6 the second is left out.
        if (kept.size() + chunk.size() + 1 > limit)
            break;
        kept += (count ? kNewline : QString()) + chunk;
        ++count;
    }
    // When not even the first scene fits, its beginning is kept, or the beginning of the raw text
    // if it has no headings. The marker comes on top of the limit.
    if (count == 0)
        return (chunks.isEmpty() ? text : chunks.first()).left(limit) + QStringLiteral("\n[... truncated]");
    return kept + QStringLiteral("\n[... more scenes truncated]");
}

GenerationContext generationContext(const QString& taggedText, int limit)
{
    if (taggedText.size() <= limit)
        return {taggedText, false};
    const QStringList chunks = splitTaggedScenes(taggedText);
    qsizetype length = 0;
    qsizetype first = chunks.size();
    for (qsizetype i = chunks.size() - 1; i >= 0; --i) {
        // Walks back from the last scene, counting a line feed for every scene but the first one
        // taken. With a limit of 10 and scenes of 6, 4 and 5 characters, the length grows to 5,
        // then 10, and the 6 would make 17, so the last two are kept.
        const qsizetype grown = length + chunks[i].size() + (first < chunks.size() ? 1 : 0);
        if (grown > limit)
            break;
        length = grown;
        first = i;
    }
    const QStringList kept = chunks.mid(first);
    return {QStringLiteral("[... earlier content truncated]\n") + kept.join(kNewline), true};
}

std::optional<RegenerationContext> regenerationContext(const QString& taggedText, int sceneIndex,
                                                       const QString& sceneTitle, int sideLimit)
{
    const QStringList chunks = splitTaggedScenes(taggedText);
    if (sceneIndex < 0 || sceneIndex >= chunks.size()) {
        log::warn(QStringLiteral("AI Context"), QStringLiteral("Scene index %1 (%2) not found among %3 scenes")
                                                    .arg(sceneIndex).arg(sceneTitle).arg(chunks.size()));
        return std::nullopt;
    }
    RegenerationContext context;
    const QString firstLine = chunks[sceneIndex].section(kNewline, 0, 0);
    // Each chunk begins with the heading tag, so cutting its length off "[HEADING] INT. KITCHEN"
    // leaves "INT. KITCHEN".
    context.heading = firstLine.mid(kHeadingTag.size()).trimmed();
    if (context.heading.isEmpty())
        context.heading = sceneTitle;
    // Clamped at the start of the script: scene 0 has nothing before it and gets an empty text.
    // After the last scene, mid() likewise gives an empty list.
    const int from = std::max(0, sceneIndex - AI_SCENES_BEFORE);
    const QString previous = chunks.mid(from, sceneIndex - from).join(kNewline);
    const QString next = chunks.mid(sceneIndex + 1, AI_SCENES_AFTER).join(kNewline);
    context.previous = shortenContext(previous, sideLimit);
    context.next = shortenContext(next, sideLimit);
    return context;
}

} // namespace lumora
