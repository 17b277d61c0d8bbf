#pragma once

#include "editor/script_entities.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

struct Document;

// The 16 colour names a character, location or prop can be given from its name.
inline const QStringList ENTITY_COLORS = {
    QStringLiteral("red"),    QStringLiteral("blue"),   QStringLiteral("green"),  QStringLiteral("yellow"),
    QStringLiteral("purple"), QStringLiteral("pink"),   QStringLiteral("indigo"), QStringLiteral("cyan"),
    QStringLiteral("orange"), QStringLiteral("teal"),   QStringLiteral("lime"),   QStringLiteral("amber"),
    QStringLiteral("violet"), QStringLiteral("rose"),   QStringLiteral("sky"),    QStringLiteral("emerald"),
};

inline constexpr int EXCERPT_MAX_UTF16 = 100;
inline constexpr int CHARACTER_NAME_MAX_UTF16 = 49;

// Derives the scenes, outline entries, characters, locations and props of a script from its stored
// document text. Pure: no state is kept between calls. Text that cannot be parsed logs
// "[Entity Calculator] Error calculating entities: ..." and gives empty lists; empty text gives empty
// lists silently.
ScriptEntities calculateEntities(const QString& documentText, const QString& scriptId);
ScriptEntities calculateEntities(const Document& document, const QString& scriptId);

// The colour name derived from a name (a 31-multiplier hash over its UTF-16 code units).
QString deriveEntityColor(const QString& name);

// The character name of a cue: trailing parenthesised groups such as "(V.O.)" or "(CONT'D)" removed,
// trimmed, upper case. Empty when nothing is left or the name is longer than 49 UTF-16 code units.
std::optional<QString> characterNameFromCue(const QString& cueText);

// The location of a heading such as "INT. KITCHEN - DAY" (KITCHEN), as typed; none when the heading does
// not start with a word of capitals, an optional full stop and white space.
std::optional<QString> locationFromHeading(const QString& headingText);

// The text trimmed and cut to its first 100 UTF-16 code units; a surrogate pair straddling the cut is
// dropped whole so the excerpt stays valid text.
QString excerptOf(const QString& actionText);

// The derived ids: "<prefix>-" and 12 characters of a name-based UUID over "<scriptId>:<key>".
QString sceneEntityId(const QString& scriptId, int number, const QString& title);
QString outlineEntityId(const QString& scriptId, int level, const QString& title, int documentOrder);
QString characterEntityId(const QString& scriptId, const QString& name);
QString locationEntityId(const QString& scriptId, const QString& name);

} // namespace lumora
