#pragma once

#include <QString>

namespace lumora {

// One match of a search across the scripts and comments.
struct SearchResult {
    QString id;   // "script-<script id>-<offset>" or "note-<note id>"
    QString type; // "script" or "note"
    QString scriptId;
    QString scriptTitle;
    QString projectId;
    QString projectName;
    QString title;       // the scene heading at or before the match, "Script Content", or "Comment"
    QString excerpt;     // the text around the match, "..." where it was cut
    QString matchedText; // the matched stretch as written
    int matchIndex = 0;  // "script": the matched element's number in the document; "note": 0
    QString inlineMarkId; // "note": the comment's mark id

    bool operator==(const SearchResult&) const = default;
};

struct SearchQuery {
    QString text;
    QString userId;
    int limit = 30;
    QString activeScriptId; // its results come first; empty: none open
};

} // namespace lumora
