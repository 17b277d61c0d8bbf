#include "editor/scene_list_model.h"

#include <QHash>

#include <algorithm>

namespace lumora {

namespace {

// What a row shows, without the parts a renumbering or a new derived id changes: rows of two lists
// that agree on it are the same entry, moved or renumbered.
QString contentKey(const SceneListRow& row)
{
    constexpr QChar sep(0x1f);
    if (!row.scene)
        return QStringLiteral("o") + QString::number(row.outline->level) + sep + row.outline->title + sep +
               row.outline->color.value_or(QString());
    QString key = QStringLiteral("s") + row.scene->title + sep + row.scene->excerpt.value_or(QString()) + sep +
                  row.scene->color.value_or(QString());
    for (const SceneCharacter& c : row.scene->characters)
        key += sep + c.name;
    return key;
}

// Whether two versions of a row differ in what they show as text (not in number, colour or id).
bool sameText(const SceneListRow& a, const SceneListRow& b)
{
    if (a.scene.has_value() != b.scene.has_value() || a.notes != b.notes)
        return false;
    if (a.scene) {
        const SceneEntity& x = *a.scene;
        const SceneEntity& y = *b.scene;
        return x.title == y.title && x.excerpt == y.excerpt && x.characters == y.characters;
    }
    return a.outline->level == b.outline->level && a.outline->title == b.outline->title;
}

// The positions in `values` of one longest strictly increasing run (not necessarily contiguous).
QList<bool> longestIncreasing(const QList<int>& values)
{
    QList<int> tails;      // tails[k]: position of the smallest last value of a run of length k + 1
    QList<int> previous(values.size(), -1);
    for (int i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](int position, int value) { return values[position] < value; });
        const int k = int(at - tails.begin());
        if (k > 0)
            previous[i] = tails[k - 1];
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> in;
    in.resize(values.size()); // all false; the (size, value) constructor trips a GCC 12 overflow warning here
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        in[i] = true;
    return in;
}

} // namespace

int SceneListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SceneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item& item = m_items[index.row()];
    const SceneListRow& r = item.row;
    const std::optional<QString>& color = r.scene ? r.scene->color : r.outline->color;
    switch (role) {
    case Qt::DisplayRole:
        return r.scene ? item.parts.location.toUpper() : r.outline->title;
    case IdRole:
        return r.id();
    case IsSceneRole:
        return r.isScene();
    case NumberRole:
        return r.scene ? QVariant(r.scene->number) : QVariant();
    case HeadingPartsRole: {
        QStringList parts;
        for (const QString& part : {item.parts.type, item.parts.time, item.parts.metadata})
            if (!part.isEmpty())
                parts << part;
        return parts;
    }
    case ExcerptRole:
        return r.scene ? r.scene->excerpt.value_or(QString()) : QString();
    case CharactersRole: {
        QStringList names;
        if (r.scene)
            for (const SceneCharacter& c : r.scene->characters)
                names << c.name;
        return names;
    }
    case NotesRole: {
        QStringList texts;
        for (const SceneListNote& n : r.notes)
            texts << n.text;
        return texts;
    }
    case ColorRole:
        return color ? QVariant(*color) : QVariant();
    case OutlineLevelRole:
        return r.outline ? QVariant(r.outline->level) : QVariant();
    case ActiveRole:
        return r.scene && m_activeId == r.scene->id;
    case AiBusyRole:
        return m_aiBusy;
    default:
        return {};
    }
}

Qt::ItemFlags SceneListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int SceneListModel::rowOf(const QString& id) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].row.id() == id)
            return i;
    }
    return -1;
}

QStringList SceneListModel::ids() const
{
    QStringList ids;
    ids.reserve(m_items.size());
    for (const Item& item : m_items)
        ids.append(item.row.id());
    return ids;
}

void SceneListModel::setActiveId(const std::optional<QString>& id)
{
    if (m_activeId == id)
        return;
    const int before = m_activeId ? rowOf(*m_activeId) : -1;
    m_activeId = id;
    const int after = id ? rowOf(*id) : -1;
    for (int row : {before, after}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {ActiveRole});
    }
}

void SceneListModel::setAiBusy(bool busy)
{
    if (m_aiBusy == busy)
        return;
    m_aiBusy = busy;
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {AiBusyRole});
}

SceneListModel::Item SceneListModel::itemFor(const SceneListRow& row)
{
    Item item;
    item.row = row;
    if (row.scene)
        item.parts = splitHeading(row.scene->title);
    item.textRevision = m_nextRevision++;
    return item;
}

void SceneListModel::replaceContents(Item& item, const SceneListRow& row)
{
    if (!sameText(item.row, row)) {
        item.textRevision = m_nextRevision++;
        if (row.scene && (!item.row.scene || item.row.scene->title != row.scene->title))
            item.parts = splitHeading(row.scene->title);
        else if (!row.scene)
            item.parts = {};
    }
    item.row = row;
}

void SceneListModel::setRows(QList<SceneListRow> wanted)
{
    const int count = int(m_items.size());
    const int wantedCount = int(wanted.size());
    // The rows before and after the change keep their places.
    int head = 0;
    while (head < count && head < wantedCount && m_items[head].row.id() == wanted[head].id())
        ++head;
    int tail = 0;
    while (tail < count - head && tail < wantedCount - head &&
           m_items[count - 1 - tail].row.id() == wanted[wantedCount - 1 - tail].id())
        ++tail;
    reshapeWindow(wanted, head, count - head - tail, wantedCount - head - tail);
    updateContents(wanted);
}

void SceneListModel::reshapeWindow(const QList<SceneListRow>& wanted, int from, int count, int wantedCount)
{
    // Negative counts never come from the caller; saying so also tells the optimiser the lists below
    // are never sized below zero (GCC 12 otherwise warns of a memset of a negative size).
    if (count < 0 || wantedCount < 0 || (count == 0 && wantedCount == 0))
        return;
    // Which shown row each wanted row is: the same id, else the same content (a renumbered scene has a
    // new id). -1: none.
    QList<int> source(wantedCount, -1);
    QList<bool> taken(count, false);
    QHash<QString, int> byId;
    byId.reserve(count);
    for (int i = 0; i < count; ++i)
        byId.insert(m_items[from + i].row.id(), i);
    bool anyId = false;
    for (int j = 0; j < wantedCount; ++j) {
        const auto it = byId.constFind(wanted[from + j].id());
        if (it != byId.cend() && !taken[*it]) {
            source[j] = *it;
            taken[*it] = true;
            anyId = true;
        }
    }
    // As many rows as before and none the same: the rows were edited in place (a heading retyped gives
    // its scene a new id), each wanted row goes where the shown one was.
    if (!anyId && count == wantedCount)
        return;
    QHash<QString, QList<int>> byContent;
    for (int i = 0; i < count; ++i) {
        if (!taken[i])
            byContent[contentKey(m_items[from + i].row)].append(i);
    }
    bool any = anyId;
    for (int j = 0; j < wantedCount && !byContent.isEmpty(); ++j) {
        if (source[j] >= 0)
            continue;
        const auto it = byContent.find(contentKey(wanted[from + j]));
        if (it == byContent.end())
            continue;
        source[j] = it->takeFirst();
        taken[source[j]] = true;
        any = true;
        if (it->isEmpty())
            byContent.erase(it);
    }
    if (!any && count > 0 && wantedCount > 0 && from == 0 && count == m_items.size() &&
        wantedCount == wanted.size()) {
        // Nothing in common: another script's list.
        beginResetModel();
        m_items.clear();
        m_items.reserve(wantedCount);
        for (const SceneListRow& row : wanted)
            m_items.append(itemFor(row));
        endResetModel();
        return;
    }

    // Rows no wanted row is, bottom up in runs.
    for (int i = count - 1; i >= 0;) {
        if (taken[i]) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !taken[first - 1])
            --first;
        removeRun(from + first, from + i);
        i = first - 1;
    }
    // What the window holds now, as wanted positions; -1 never stays in it.
    QList<int> shown;
    QList<int> wantedAt(count, -1);
    for (int j = 0; j < wantedCount; ++j) {
        if (source[j] >= 0)
            wantedAt[source[j]] = j;
    }
    for (int i = 0; i < count; ++i) {
        if (taken[i])
            shown.append(wantedAt[i]);
    }
    // The longest run already in order stays; every other row is put right after the row wanted before
    // it, in wanted order, so each lands in its place with one move or one insertion.
    const QList<bool> staying = longestIncreasing(shown);
    QList<bool> stays(wantedCount, false);
    for (int p = 0; p < shown.size(); ++p)
        stays[shown[p]] = staying[p];
    for (int j = 0; j < wantedCount; ++j) {
        if (stays[j])
            continue;
        const int at = j == 0 ? 0 : int(shown.indexOf(j - 1)) + 1;
        if (source[j] < 0) {
            int last = j;
            while (last + 1 < wantedCount && source[last + 1] < 0)
                ++last;
            insertFrom(wanted, from + j, from + at, last - j + 1);
            for (int k = j; k <= last; ++k)
                shown.insert(at + (k - j), k);
            j = last;
            continue;
        }
        const int now = int(shown.indexOf(j));
        if (now == at)
            continue;
        moveRow(from + now, from + at);
        shown.move(now, now < at ? at - 1 : at);
    }
}

void SceneListModel::insertFrom(const QList<SceneListRow>& wanted, int wantedFirst, int at, int count)
{
    beginInsertRows({}, at, at + count - 1);
    QList<Item> fresh;
    fresh.reserve(count);
    for (int k = 0; k < count; ++k)
        fresh.append(itemFor(wanted[wantedFirst + k]));
    m_items.insert(at, count, Item{});
    std::move(fresh.begin(), fresh.end(), m_items.begin() + at);
    endInsertRows();
}

void SceneListModel::removeRun(int first, int last)
{
    beginRemoveRows({}, first, last);
    m_items.remove(first, last - first + 1);
    endRemoveRows();
}

// `before` counts positions as they are before the move, as beginMoveRows does.
void SceneListModel::moveRow(int from, int before)
{
    beginMoveRows({}, from, from, {}, before);
    m_items.move(from, from < before ? before - 1 : before);
    endMoveRows();
}

// The rows now stand as wanted; those that show something else take the new contents, and the views
// hear of them in runs.
void SceneListModel::updateContents(const QList<SceneListRow>& wanted)
{
    int runStart = -1;
    for (int i = 0; i <= m_items.size(); ++i) {
        const bool differs = i < m_items.size() && !(m_items[i].row == wanted[i]);
        if (differs) {
            replaceContents(m_items[i], wanted[i]);
            if (runStart < 0)
                runStart = i;
            continue;
        }
        if (runStart >= 0) {
            Q_EMIT dataChanged(index(runStart), index(i - 1));
            runStart = -1;
        }
    }
}

} // namespace lumora
