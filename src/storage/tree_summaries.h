#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

// The few fields of a record that a listing of many records shows, read without decoding the records
// (Database::readFields).

struct ScriptSummary {
    QString id;
    QString projectId;
    QString title;
    bool isFavorite = false;
};

struct SceneSummary {
    QString id;
    QString scriptId;
    int documentOrder = 0;
    double number = 0;
    QString title;
    QString excerpt;
    QStringList characterIds;
};

struct EntitySummary {
    QString id;
    QString scriptId;
    QString name;
    QString description;
    QString color;
};

} // namespace lumora
