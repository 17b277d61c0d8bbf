#pragma once

#include "editor/scene_navigation.h"
#include "editor/script_entities.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// A comment shown under its scene in the scene sidebar.
struct SceneListNote {
    QString text;
    QString color;
    bool operator==(const SceneListNote&) const = default;
};

// One entry of the scene sidebar: a scene with the comments shown under it, or an outline entry.
struct SceneListRow {
    std::optional<SceneEntity> scene;
    std::optional<OutlineEntity> outline;
    QList<SceneListNote> notes;

    const QString& id() const { return scene ? scene->id : outline->id; }
    bool isScene() const { return scene.has_value(); }
    bool operator==(const SceneListRow&) const = default;
};

// The entries of the scene sidebar, top to bottom. setRows() takes the whole wanted list and turns the
// difference to what is shown into row insertions, removals, moves and changes, so a view keeps its
// layout, scroll position and current row across an edit; only a list that shares nothing with the
// shown one (another script) resets the model.
class SceneListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        IsSceneRole,
        NumberRole,        // int; scenes only
        HeadingPartsRole,  // QStringList: type, time and extra part of the heading, those present
        ExcerptRole,       // QString
        CharactersRole,    // QStringList of names
        NotesRole,         // QStringList of comment texts
        ColorRole,         // QString, or no value without a colour
        OutlineLevelRole,  // int; outline entries only
        ActiveRole,        // bool: the highlighted scene
        AiBusyRole,        // bool: an AI operation runs, regenerating is off
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: a scene's location in upper case, an outline entry's title.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setRows(QList<SceneListRow> rows);
    const SceneListRow& row(int row) const { return m_items[row].row; }
    // Changes whenever what the row shows as text changes; the scene number, colour and id are not
    // part of it, so a renumbering leaves it alone. Views cache measurements against it.
    quint64 textRevision(int row) const { return m_items[row].textRevision; }
    // The heading of a scene row split for display (empty parts for an outline entry).
    const HeadingParts& headingParts(int row) const { return m_items[row].parts; }
    // -1 when no row has the id.
    int rowOf(const QString& id) const;
    QStringList ids() const;

    void setActiveId(const std::optional<QString>& id);
    const std::optional<QString>& activeId() const { return m_activeId; }
    void setAiBusy(bool busy);
    bool aiBusy() const { return m_aiBusy; }

private:
    struct Item {
        SceneListRow row;
        HeadingParts parts;
        quint64 textRevision = 0;
    };
    // The part [from, from + count) of the shown rows becomes wanted[from, from + wantedCount).
    void reshapeWindow(const QList<SceneListRow>& wanted, int from, int count, int wantedCount);
    void insertFrom(const QList<SceneListRow>& wanted, int wantedFirst, int at, int count);
    void removeRun(int first, int last);
    void moveRow(int from, int before);
    void updateContents(const QList<SceneListRow>& wanted);
    Item itemFor(const SceneListRow& row);
    void replaceContents(Item& item, const SceneListRow& row);
    void emitRowChanged(int row);

    QList<Item> m_items;
    quint64 m_nextRevision = 1;
    std::optional<QString> m_activeId;
    bool m_aiBusy = false;
};

} // namespace lumora
