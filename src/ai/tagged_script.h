#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// The compact tagged-line form of a script that the model reads as context and writes back:
// one element per line, "[TAG] text".

// The tag an element type is written with; unknown types are written as ACTION.
QString tagOfElementType(const QString& type);
// The element type a tag reads as, or nothing for a tag outside the table (tags are upper case only).
std::optional<QString> elementTypeOfTag(const QString& tag);

// Every non-blank script element of the editor document's JSON as a tagged line, joined with line
// feeds. Outline markers, page breaks and legacy paragraphs are left out. Unreadable JSON gives nothing
// (logged).
QString scriptAsTaggedText(const QString& documentJson);

// The scene chunks of tagged text: each "[HEADING]" line starts one; lines before the first heading
// belong to none and are dropped.
QStringList splitTaggedScenes(const QString& taggedText);

// Keeps the first whole scenes that fit in `limit` characters, marking what was cut.
QString shortenContext(const QString& text, int limit);

// The context of a request for new scenes: the tagged text itself when it fits in `limit`, else the
// longest run of final scenes that fits, after a marker line.
struct GenerationContext {
    QString text;
    bool truncated = false;
};
GenerationContext generationContext(const QString& taggedText, int limit);

// What a scene rewrite sends around the scene: its heading, up to two scenes before and one after, each
// shortened to `sideLimit`. Nothing when the position is outside the scenes (logged).
struct RegenerationContext {
    QString heading;
    QString previous;
    QString next;
};
std::optional<RegenerationContext> regenerationContext(const QString& taggedText, int sceneIndex,
                                                       const QString& sceneTitle, int sideLimit);

} // namespace lumora
