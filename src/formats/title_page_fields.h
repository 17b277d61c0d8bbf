#pragma once

#include <QString>

namespace lumora {

// The seven free-text fields of a script's title page, as the exports read them. contactInfo may hold
// several lines separated by "\n". An empty field is simply not written.
struct TitlePageFields {
    QString title;
    QString author;
    QString writtenBy;
    QString basedOn;
    QString contactInfo;
    QString draftDate;
    QString copyright;

    bool operator==(const TitlePageFields&) const = default;
};

} // namespace lumora
