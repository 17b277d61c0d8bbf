#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// A character of the open script as the editor knows it (from extraction).
struct CharacterEntity {
    QString id;
    QString name;
    QString description;
    QString color;
    bool operator==(const CharacterEntity&) const = default;
};

// Locations and props carry the same members as characters: a derived id and colour, and a description
// only the user can give.
struct LocationEntity {
    QString id;
    QString name;
    QString description;
    QString color;
    bool operator==(const LocationEntity&) const = default;
};

struct PropEntity {
    QString id;
    QString name;
    QString description;
    QString color;
    bool operator==(const PropEntity&) const = default;
};

// A character as listed inside a scene (speaking in it).
struct SceneCharacter {
    QString id;
    QString name;
    QString color;
    bool operator==(const SceneCharacter&) const = default;
};

struct SceneEntity {
    QString id;
    int number = 0;        // 1-based among the scenes
    QString title;         // the heading text, trimmed
    std::optional<QString> excerpt;
    QList<SceneCharacter> characters; // in order of first cue within the scene
    int documentOrder = 0; // 0-based among scenes and outline entries together
    std::optional<QString> color; // chosen by the user, never derived

    QStringList characterIds() const
    {
        QStringList ids;
        ids.reserve(characters.size());
        for (const SceneCharacter& c : characters)
            ids.append(c.id);
        return ids;
    }
    bool operator==(const SceneEntity&) const = default;
};

struct OutlineEntity {
    QString id;
    int level = 1; // 1 to 3
    QString title; // without its "# ", "## " or "### " prefix
    int documentOrder = 0;
    std::optional<QString> color; // chosen by the user, never derived
    bool operator==(const OutlineEntity&) const = default;
};

// Everything derived from one script's document.
struct ScriptEntities {
    QList<SceneEntity> scenes;
    QList<OutlineEntity> outlines;
    QList<CharacterEntity> characters;
    QList<LocationEntity> locations;
    QList<PropEntity> props;

    bool isEmpty() const
    {
        return scenes.isEmpty() && outlines.isEmpty() && characters.isEmpty() && locations.isEmpty()
               && props.isEmpty();
    }
    bool operator==(const ScriptEntities&) const = default;
};

} // namespace lumora
