/*
 * Turns a tagged answer into screenplay elements in one pass over its lines, and separately checks
 * the order of such elements without changing them. Neither function keeps results between calls.
 */
#include "ai/tagged_line_parser.h"

#include "ai/tagged_script.h"
#include "common/log.h"

#include <QRegularExpression>

namespace lumora {

GeneratedLines parseTaggedLines(const QString& answer)
{
    static const QRegularExpression tagged(QStringLiteral("^\\[([A-Z]+)\\]\\s*(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    GeneratedLines lines;
    for (const QString& raw : answer.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch m = tagged.match(line);
        if (m.hasMatch()) {
            // Only a known tag starts a new element: "[CHARACTER] ANNA" becomes a character
            // element with the content "ANNA". An unknown tag is logged and falls through, to be
            // joined as plain text below.
            if (const std::optional<QString> type = elementTypeOfTag(m.captured(1))) {
                const QString content = m.captured(2).trimmed();
                // A known tag with no text after it adds no element.
                if (!content.isEmpty())
                    lines.append(GeneratedLine{*type, content});
                continue;
            }
            log::warn(QStringLiteral("Parser"), QStringLiteral("Unknown tag: ") + m.captured(1));
        }
        if (!lines.isEmpty())
            lines.last().content += QLatin1Char(' ') + line;
    }
    return lines;
}

QStringList validateGeneratedLines(const GeneratedLines& lines)
{
    if (lines.isEmpty())
        return {QStringLiteral("No valid tagged lines found")};
    QStringList issues;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& type = lines[i].type;
        const QString previous = i > 0 ? lines[i - 1].type : QString();
        if (type == QLatin1String("dialogue") && previous != QLatin1String("character") &&
            previous != QLatin1String("parenthetical"))
            issues.append(QStringLiteral("Line %1: DIALOGUE without preceding CHARACTER").arg(i + 1));
        else if (type == QLatin1String("parenthetical") && previous != QLatin1String("character"))
            issues.append(QStringLiteral("Line %1: PAREN without preceding CHARACTER").arg(i + 1));
    }
    return issues;
}

} // namespace lumora
