/*
 * Sorts the paragraphs of an FDX title page into the fields of one record. readFdxTitlePage sends
 * each paragraph to one of two readers, which fill the same record: a typed one goes by its type,
 * an untyped one by its alignment, its wording and the fields already filled. That last point
 * makes the order of the paragraphs matter.
 */
#include "formats/fdx_title_page.h"

#include <QRegularExpression>
#include <QStringList>

namespace lumora {

namespace {

// An empty value adds nothing, not even a separator: "A", "" and "B" give "A B".
void append(QString& field, const QString& value, QLatin1Char separator)
{
    if (!value.isEmpty())
        field = field.isEmpty() ? value : field + separator + value;
}

// Line breaks inside a paragraph stay only in the contact; the other fields are one line.
QString oneLine(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join(QLatin1Char(' '));
}

// Blank lines between others survive here, while oneLine drops them; the final trim removes those
// at either end.
QString contactLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << line.trimmed();
    return lines.join(QLatin1Char('\n')).trimmed();
}

// A type outside this list changes nothing. Contact bypasses append because a blank paragraph
// after the first is an empty line of the contact and must still add its line feed.
void readTypedParagraph(TitlePageFields& page, const FdxTitleParagraph& paragraph)
{
    const QString type = paragraph.type.trimmed();
    const QString text = oneLine(paragraph.text);
    if (type == QLatin1String("Title"))
        append(page.title, text, QLatin1Char(' '));
    else if (type == QLatin1String("Credit"))
        append(page.writtenBy, text, QLatin1Char(' '));
    else if (type == QLatin1String("Author"))
        append(page.author, text, QLatin1Char(' '));
    else if (type == QLatin1String("Based On"))
        append(page.basedOn, text, QLatin1Char(' '));
    else if (type == QLatin1String("Draft Date"))
        append(page.draftDate, text, QLatin1Char(' '));
    else if (type == QLatin1String("Copyright"))
        append(page.copyright, text, QLatin1Char(' '));
    else if (type == QLatin1String("Contact"))
        page.contactInfo = page.contactInfo.isNull() ? paragraph.text.trimmed() : page.contactInfo + QLatin1Char('\n') + paragraph.text.trimmed();
}

bool isCredit(const QString& lower)
{
    return lower == QLatin1String("by") || lower.endsWith(QLatin1String(" by"));
}

bool isCopyright(const QString& lower)
{
    return lower.contains(QLatin1String("copyright")) || lower.contains(QChar(0x00A9)) || lower.startsWith(QLatin1String("(c)"));
}

// Expects lower case and must match the whole line: "march 3, 2024" passes as month, day with
// comma and year.
bool isDraftDate(const QString& lower)
{
    static const QRegularExpression date(QStringLiteral(
        "^(draft\\b.*|\\d{1,4}[-/.]\\d{1,2}[-/.]\\d{1,4}|"
        "(\\d{1,2}\\s+)?(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\\.?(\\s+\\d{1,2},?)?\\s+\\d{4}|"
        "(spring|summer|autumn|fall|winter)\\s+\\d{4}|\\d{4})$"));
    return date.match(lower).hasMatch();
}

// Final Draft lays the title page out on the page: the centred block, then the corners.
void readLaidOutParagraph(TitlePageFields& page, const FdxTitleParagraph& paragraph)
{
    const QString text = oneLine(paragraph.text);
    const QString lower = text.toLower();
    if (paragraph.alignment == QLatin1String("Center")) {
        // Each centred line is judged by what is filled so far: "MY FILM", "Written by", "A.
        // Writer", "Based on a play" go to title, writtenBy, author and basedOn.
        if (page.title.isEmpty())
            page.title = text;
        else if (isCredit(lower) && page.writtenBy.isEmpty())
            page.writtenBy = text;
        else if (lower.startsWith(QLatin1String("based on")) || !page.author.isEmpty())
            append(page.basedOn, text, QLatin1Char(' '));
        else
            page.author = text;
        return;
    }
    // With a draft date already set, a second date falls through to the contact. The contact takes
    // the raw text, since the one-line form has lost its line breaks.
    if (isCopyright(lower))
        append(page.copyright, text, QLatin1Char(' '));
    else if (page.draftDate.isEmpty() && isDraftDate(lower))
        page.draftDate = text;
    else
        append(page.contactInfo, contactLines(paragraph.text), QLatin1Char('\n'));
}

} // namespace

std::optional<TitlePageFields> readFdxTitlePage(const std::vector<FdxTitleParagraph>& paragraphs)
{
    TitlePageFields page;
    for (const FdxTitleParagraph& paragraph : paragraphs) {
        if (!paragraph.type.trimmed().isEmpty())
            readTypedParagraph(page, paragraph);
        else if (!paragraph.text.trimmed().isEmpty())
            readLaidOutParagraph(page, paragraph);
    }
    // Blank Contact paragraphs can leave nothing but line feeds, hence the trim before the test.
    if (page.title.isEmpty() && page.writtenBy.isEmpty() && page.author.isEmpty() && page.basedOn.isEmpty()
        && page.draftDate.isEmpty() && page.copyright.isEmpty() && page.contactInfo.trimmed().isEmpty())
        return std::nullopt;
    if (page.contactInfo.trimmed().isEmpty())
        page.contactInfo.clear();
    return page;
}

} // namespace lumora
