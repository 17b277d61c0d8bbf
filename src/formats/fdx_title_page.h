#pragma once

#include "formats/title_page_fields.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

// One paragraph of an FDX title page as the file holds it: our own files name its field in a Type
// child element; Final Draft's give no type, only the paragraph's alignment.
struct FdxTitleParagraph {
    QString type;
    QString alignment;
    QString text;
};

// The title page record of an FDX title page, or nothing when no field has text. Our own form maps
// Title, Credit, Author, Based On, Draft Date, Copyright and Contact (one paragraph per contact line)
// to their fields. Final Draft's form is read as it is laid out: the centred block gives the title,
// the credit ("Written by", "Screenplay by"), the author after it and a "Based on" line; the other
// paragraphs give the copyright ("Copyright", "(c)", "©"), the draft date (a date, or "Draft ...")
// and the contact (the rest, one line each).
std::optional<TitlePageFields> readFdxTitlePage(const std::vector<FdxTitleParagraph>& paragraphs);

} // namespace lumora
