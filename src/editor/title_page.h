#pragma once

#include "storage/record.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// A script's title page: seven free-text fields kept outside the document. No field has a length
// limit or a format; draftDate is text, not a date.
struct ScriptTitlePage {
    QString title;
    QString author;
    QString writtenBy;
    QString basedOn;
    QString draftDate;
    QString copyright;
    QString contactInfo; // may hold line feeds

    // What the panel starts from when a script is open but has no title page yet.
    static ScriptTitlePage untitled();
    // The field names in panel order (left column, then right column).
    static const QStringList& fieldNames();

    // Nothing for an unknown name.
    std::optional<QString> field(const QString& name) const;
    // False (and no change) for an unknown name.
    bool setField(const QString& name, const QString& value);

    // The stored form: id "metadata-" + script id, scriptId, then every field (empty ones as "").
    Record toRecord(const QString& scriptId) const;

    bool operator==(const ScriptTitlePage&) const = default;
};

} // namespace lumora
