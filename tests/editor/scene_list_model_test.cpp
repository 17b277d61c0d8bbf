#include "editor/scene_list_model.h"

#include "editor/entity_extraction.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace lumora;

namespace {

// A row written as "s:<title>" for a scene (its id derived from its place and title, as the
// derivation does) or "o:<title>" for an outline entry; "s:<title>@<id>" gives the id outright.
QList<SceneListRow> rows(const QStringList& specs)
{
    QList<SceneListRow> list;
    int number = 0;
    for (const QString& spec : specs) {
        const QString title = spec.mid(2).section(QLatin1Char('@'), 0, 0);
        const QString fixedId = spec.section(QLatin1Char('@'), 1);
        SceneListRow row;
        if (spec.startsWith(QLatin1String("s:"))) {
            SceneEntity s;
            s.number = ++number;
            s.title = title;
            s.id = fixedId.isEmpty() ? sceneEntityId(QStringLiteral("script-1"), s.number, title) : fixedId;
            s.excerpt = title.toLower();
            row.scene = s;
        } else {
            OutlineEntity o;
            o.title = title;
            o.id = fixedId.isEmpty() ? QStringLiteral("outline-") + title : fixedId;
            row.outline = o;
        }
        list.append(row);
    }
    return list;
}

QStringList titles(const SceneListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << (model.row(i).scene ? model.row(i).scene->title : model.row(i).outline->title);
    return out;
}

struct DiffCase {
    const char* name;
    QStringList before;
    QStringList after;
    int inserted, removed, moved, resets;
};

class SceneListModelDiff : public ::testing::TestWithParam<DiffCase> {};

// Each change reaches the views as the insertions, removals and moves it is made of, so an entry that
// stays keeps its row object (persistent indexes follow it), and the model ends up holding the new list.
TEST_P(SceneListModelDiff, TurnsAChangeIntoTheRowOperationsItIsMadeOf)
{
    const DiffCase& c = GetParam();
    SceneListModel model;
    model.setRows(rows(c.before));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // What each shown row shows, to find where a persistent index should have gone.
    QList<QPersistentModelIndex> kept;
    QStringList keptTitles;
    for (int i = 0; i < model.rowCount(); ++i) {
        kept.append(model.index(i));
        keptTitles.append(titles(model)[i]);
    }
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    const QList<SceneListRow> wanted = rows(c.after);
    model.setRows(wanted);

    EXPECT_EQ(inserted.count(), c.inserted);
    EXPECT_EQ(removed.count(), c.removed);
    EXPECT_EQ(moved.count(), c.moved);
    EXPECT_EQ(resets.count(), c.resets);
    ASSERT_EQ(model.rowCount(), wanted.size());
    for (int i = 0; i < wanted.size(); ++i)
        EXPECT_TRUE(model.row(i) == wanted[i]) << "row " << i;
    if (c.resets)
        return;
    // A title that stays once on both sides is the same entry: its index follows it.
    for (int k = 0; k < kept.size(); ++k) {
        const QString& title = keptTitles[k];
        const QStringList now = titles(model);
        if (now.count(title) != 1 || keptTitles.count(title) != 1)
            continue;
        EXPECT_TRUE(kept[k].isValid()) << title.toStdString();
        EXPECT_EQ(kept[k].row(), now.indexOf(title)) << title.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SceneListModelDiff,
    ::testing::Values(
        // A retyped heading gives its scene a new id: the same row shows the new heading.
        DiffCase{"HeadingRetyped", {"s:A", "s:B", "s:C"}, {"s:A", "s:B2", "s:C"}, 0, 0, 0, 0},
        // Every scene below the new one is renumbered, so has a new id; they are found by content.
        DiffCase{"SceneInsertedAtTheTop", {"s:A", "s:B", "s:C"}, {"s:N", "s:A", "s:B", "s:C"}, 1, 0, 0, 0},
        DiffCase{"SceneRemovedInTheMiddle", {"s:A", "o:Act", "s:B", "s:C"}, {"s:A", "o:Act", "s:C"}, 0, 1, 0, 0},
        DiffCase{"DraggedDown", {"s:A@a", "s:B@b", "s:C@c", "s:D@d"}, {"s:B@b", "s:C@c", "s:D@d", "s:A@a"}, 0, 0, 1, 0},
        DiffCase{"DraggedUp", {"s:A@a", "s:B@b", "s:C@c", "s:D@d"}, {"s:D@d", "s:A@a", "s:B@b", "s:C@c"}, 0, 0, 1, 0},
        DiffCase{"OutlinesHidden", {"o:One", "s:A", "o:Two", "s:B"}, {"s:A", "s:B"}, 0, 2, 0, 0},
        DiffCase{"OutlinesShownAgain", {"s:A", "s:B"}, {"o:One", "s:A", "o:Two", "s:B"}, 2, 0, 0, 0},
        DiffCase{"MovedInsertedAndRemovedAtOnce",
                 {"s:A@a", "s:B@b", "s:C@c", "s:D@d", "s:E@e"}, {"s:E@e", "s:A@a", "s:X@x", "s:C@c", "s:B@b"}, 1, 1, 2, 0},
        DiffCase{"FirstList", {}, {"s:A", "s:B"}, 1, 0, 0, 0},
        DiffCase{"ListEmptied", {"s:A", "o:Act"}, {}, 0, 1, 0, 0},
        DiffCase{"AnotherScript", {"s:A", "s:B", "s:C"}, {"s:X", "s:Y"}, 0, 0, 0, 1},
        DiffCase{"TwoScenesOfTheSameHeading", {"s:A", "s:A", "s:B"}, {"s:A", "s:B", "s:A", "s:B"}, 1, 0, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneListModel, ActiveRowAndRolesFollowTheRows)
{
    SceneListModel model;
    QList<SceneListRow> list = rows({"o:Act", "s:EXT. GARDEN - NIGHT (FLASHBACK)", "s:int. attic - day"});
    list[1].scene->color = QStringLiteral("rose");
    list[1].scene->characters = {{QStringLiteral("c1"), QStringLiteral("ANNA"), QStringLiteral("teal")}};
    list[1].notes = {{QStringLiteral("Louder"), QStringLiteral("blue")}};
    model.setRows(list);
    const QModelIndex garden = model.index(1);
    EXPECT_EQ(garden.data().toString(), QStringLiteral("GARDEN"));
    EXPECT_EQ(garden.data(SceneListModel::HeadingPartsRole).toStringList(), (QStringList{"EXT", "NIGHT", "FLASHBACK"}));
    EXPECT_EQ(garden.data(SceneListModel::CharactersRole).toStringList(), QStringList{"ANNA"});
    EXPECT_EQ(garden.data(SceneListModel::NotesRole).toStringList(), QStringList{"Louder"});
    EXPECT_EQ(garden.data(SceneListModel::ColorRole).toString(), QStringLiteral("rose"));
    EXPECT_EQ(garden.data(SceneListModel::NumberRole).toInt(), 1);
    // A heading typed in lower case has no type: all of it before the time is the location.
    EXPECT_EQ(model.index(2).data().toString(), QStringLiteral("INT. ATTIC"));
    EXPECT_FALSE(model.index(0).data(SceneListModel::ColorRole).isValid());
    EXPECT_FALSE(model.index(0).data(SceneListModel::IsSceneRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setActiveId(model.row(2).id());
    model.setActiveId(model.row(1).id());
    ASSERT_EQ(changed.count(), 3) << "the new row, then the old and the new";
    EXPECT_TRUE(model.index(1).data(SceneListModel::ActiveRole).toBool());
    EXPECT_FALSE(model.index(2).data(SceneListModel::ActiveRole).toBool());

    // A renumbering keeps what a row shows as text, so what was measured of it still holds.
    const quint64 text = model.textRevision(2);
    list.insert(1, rows({"s:NEW"}).front());
    list[3].scene->number = 3;
    list[3].scene->id = sceneEntityId(QStringLiteral("script-1"), 3, list[3].scene->title);
    model.setRows(list);
    EXPECT_EQ(model.textRevision(3), text);
    EXPECT_EQ(model.index(3).data(SceneListModel::NumberRole).toInt(), 3);
    list[3].scene->excerpt = QStringLiteral("Another excerpt.");
    model.setRows(list);
    EXPECT_NE(model.textRevision(3), text);
}

} // namespace
