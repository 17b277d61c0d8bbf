#pragma once

#include <QList>
#include <QString>

namespace lumora {

// A character of the open script as the editor knows it (from extraction).
struct CharacterEntity {
    QString id;
    QString name;
    QString description;
    QString color;
    bool operator==(const CharacterEntity&) const = default;
};

} // namespace lumora
