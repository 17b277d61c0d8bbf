/*
 * Tests the item model that shows projects, scripts and their entity groups as a tree over
 * ProjectsStore and UIStore. Rows come into being through fetchMore on their parent, so a test
 * first unfolds the levels it needs from the top down, then changes a store and reads the rows
 * back through the model's roles. Changes have to arrive as row and data signals; signal spies, a
 * persistent index and a comparison with the store check that.
 */
#include "editor/script_store.h"
#include "projects/project_tree_model.h"
#include "projects/projects_store.h"
#include "projects/tree_drop.h"
#include "state/ui_store.h"
#include "storage/record_services_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");

// Seeds both kinds of script: s-1 has characters and a scene and can unfold, while s-2 and s-3
// have nothing below them. The public project is there to be left out of the rows.
class ProjectTreeModelTest : public ::testing::Test, public RecordServicesFixture {
protected:
    void SetUp() override
    {
        putProject("p-a", "Alpha", true, USER);
        putProject("p-b", "Beta", true, USER);
        putProject("p-pub", "Shown elsewhere", false, USER);
        for (const char* id : {"s-1", "s-2", "s-3"})
            putScript(id, QStringLiteral("Script %1").arg(QLatin1String(id)), "p-a");
        putScript("s-4", "Four", "p-b");
        // Saved in the reverse of the order expected from the model, and in lower case so that the
        // label Zoe shows the model's own capitalisation.
        putEntity(Collection::Characters, "c-z", "zoe", "s-1");
        putEntity(Collection::Characters, "c-a", "Adam", "s-1");
        putScene("sc-1", "s-1", 0);
        tree.loadProjectsFromDB(USER);
    }

    QModelIndex section() const { return model.index(0, 0); }

    QString idAt(const QModelIndex& i) const { return i.data(ProjectTreeModel::IdRole).toString(); }

    QStringList childIds(const QModelIndex& parent) const
    {
        QStringList ids;
        for (int r = 0; r < model.rowCount(parent); ++r)
            ids << idAt(model.index(r, 0, parent));
        return ids;
    }

    static QStringList storeIds(const ProjectNode& p)
    {
        QStringList ids;
        for (const ScriptNode& s : p.scripts)
            ids << s.id;
        return ids;
    }

    // Every made row says what the store holds, in the store's order.
    void expectInStepWithTheStore(const std::string& when) const
    {
        QStringList projects;
        for (const ProjectNode& p : tree.privateProjects())
            projects << p.id;
        // A fatal failure leaves this helper but not the calling test, which goes on with its own
        // checks.
        ASSERT_EQ(childIds(section()), projects) << when;
        for (const ProjectNode& p : tree.privateProjects()) {
            const QModelIndex pi = model.indexOf(p.id);
            EXPECT_EQ(pi.data().toString(), p.name) << when;
            // The badge is compared before the folded check because it counts the store's scripts,
            // not the rows made, and so must be right for a folded project too.
            EXPECT_EQ(pi.data(ProjectTreeModel::BadgeRole).toInt(), int(p.scripts.size())) << when;
            // A project that still has rows to fetch has no complete list of script rows to
            // compare.
            if (model.canFetchMore(pi))
                continue;
            EXPECT_EQ(childIds(pi), storeIds(p)) << when << " in " << p.id.toStdString();
            for (const ScriptNode& s : p.scripts) {
                const QModelIndex si = model.indexOf(s.id);
                // Looking a script up by id and checking its parent catches a row that stayed
                // under its former project after a move.
                EXPECT_EQ(si.parent(), pi) << when;
                EXPECT_EQ(si.data().toString(), s.title) << when;
                EXPECT_EQ(si.data(ProjectTreeModel::FavoriteRole).toBool(), s.isFavorite) << when;
                EXPECT_EQ(si.data(ProjectTreeModel::ProjectIdRole).toString(), p.id) << when;
            }
        }
    }

    void fetch(const QModelIndex& i)
    {
        // Fails when the row is already filled or has nothing to unfold, so a test cannot pass on
        // a fetch that did nothing.
        ASSERT_TRUE(model.canFetchMore(i)) << idAt(i).toStdString();
        model.fetchMore(i);
    }

    // The declaration order matters: the tree is built from scriptStore and ui, and the model from
    // the tree and ui, so destruction in reverse order takes the model away first.
    ScriptStore scriptStore;
    UIStore ui{{nullptr, [&] { return scriptStore.activeScriptId(); }, scheduler, scheduler}};
    ProjectsStore tree{{RecordServicesFixture::projects, scripts, scenes, characters, locations, props, trash},
                       scriptStore, ui};
    // Not watched by QAbstractItemModelTester: it fetches every row it walks from inside the model's own
    // row signals, which a model that makes rows on fetchMore cannot allow (Qt 6.4).
    ProjectTreeModel model{tree, ui};
};

} // namespace

TEST_F(ProjectTreeModelTest, RowsAreMadeOnlyWhenTheirParentUnfolds)
{
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(idAt(section()), PRIVATE_SECTION_DROP_ID);
    EXPECT_EQ(section().data().toString(), QStringLiteral("Private"));
    EXPECT_TRUE(section().data(ProjectTreeModel::ShouldExpandRole).toBool());
    fetch(section());
    EXPECT_EQ(childIds(section()), (QStringList{"p-a", "p-b"})) << "public projects stay out of the sidebar";

    const QModelIndex alpha = model.indexOf("p-a");
    // A folded project reports children while its row count is 0, which lets a view offer to
    // unfold it. Until then its scripts cannot be found by id either.
    EXPECT_TRUE(model.hasChildren(alpha));
    EXPECT_EQ(model.rowCount(alpha), 0);
    EXPECT_FALSE(model.indexOf("s-1").isValid());
    EXPECT_EQ(alpha.data(ProjectTreeModel::IconRole).toString(), QStringLiteral("folder"));
    fetch(alpha);
    EXPECT_EQ(childIds(alpha), (QStringList{"s-1", "s-2", "s-3"}));
    EXPECT_FALSE(model.canFetchMore(alpha));

    const QModelIndex one = model.indexOf("s-1");
    EXPECT_TRUE(one.data(ProjectTreeModel::ExpandableRole).toBool());
    EXPECT_FALSE(model.indexOf("s-2").data(ProjectTreeModel::ExpandableRole).toBool());
    EXPECT_FALSE(model.canFetchMore(model.indexOf("s-2")));
    fetch(one);
    // Group ids are the script's id, a colon and the kind. No locations or props were seeded for
    // s-1, so those groups have no row.
    EXPECT_EQ(childIds(one), (QStringList{"s-1:scenes", "s-1:characters"}));
    const QModelIndex cast = model.indexOf("s-1:characters");
    EXPECT_EQ(cast.data(ProjectTreeModel::BadgeRole).toInt(), 2);
    fetch(cast);
    EXPECT_EQ(childIds(cast), (QStringList{"c-a", "c-z"}));
    EXPECT_EQ(model.indexOf("c-z").data().toString(), QStringLiteral("Zoe"));
    fetch(model.indexOf("s-1:scenes"));
    EXPECT_EQ(model.indexOf("sc-1").data().toString(), QStringLiteral("INT. ROOM SC-1"));

    // The icon and the wish to expand follow the open state in UIStore; fetching p-a's rows above
    // is a separate step.
    ui.toggleProject("p-a");
    EXPECT_EQ(alpha.data(ProjectTreeModel::IconRole).toString(), QStringLiteral("folder_open"));
    EXPECT_TRUE(alpha.data(ProjectTreeModel::ShouldExpandRole).toBool());
}

TEST_F(ProjectTreeModelTest, StoreChangesArriveAsRowChangesNeverAsAReset)
{
    // Unfolds the path down to the characters, so the changes below meet existing rows on several
    // levels.
    fetch(section());
    fetch(model.indexOf("p-a"));
    fetch(model.indexOf("s-1"));
    fetch(model.indexOf("s-1:characters"));
    // p-b is left folded: its changes only touch its own row.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    // A persistent index follows its row through inserts and moves and turns invalid when the row
    // is removed. No case moves or deletes s-2 itself, so the index staying valid proves that its
    // row was kept and not rebuilt, even by the full reload.
    const QPersistentModelIndex bystander = model.indexOf("s-2");

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The cases build on one another, so their order matters. Project p-a starts as s-1, s-2, s-3;
    // the reorder gives s-3, s-1, s-2, moving s-1 out leaves s-3, s-2, and moving s-4 in at index
    // 0 gives s-4, s-3, s-2.
    const Case cases[] = {
        {"rename a script", [&] { tree.renameScript("s-3", "Renamed", "p-a"); }},
        {"favourite a script", [&] { tree.toggleScriptFavorite("s-1", "p-a"); }},
        {"reorder scripts", [&] { tree.reorderScript("s-3", "p-a", 0); }},
        {"move a script out", [&] { tree.moveScriptBetweenProjects("s-1", "p-a", "p-b", 0); }},
        {"move a script in, at the top", [&] { tree.moveScriptBetweenProjects("s-4", "p-b", "p-a", 0); }},
        {"create a script", [&] { tree.createScript("Fresh", "p-a"); }},
        {"delete a script", [&] { tree.deleteScript("s-3", "p-a"); }},
        {"reorder projects", [&] { tree.reorderProject("p-b", 0, true); }},
        {"rename a project", [&] { tree.renameProject("p-a", "Alpha Two", true, USER); }},
        {"create a project", [&] { tree.createProject("Gamma", true, USER); }},
        {"reload everything", [&] { tree.loadProjectsFromDB(USER); }},
        {"delete a project", [&] { tree.deleteProject("p-b", true); }},
    };
    for (const Case& c : cases) {
        c.change();
        expectInStepWithTheStore(c.name);
        EXPECT_TRUE(bystander.isValid()) << c.name;
        EXPECT_EQ(idAt(bystander), QStringLiteral("s-2")) << c.name;
    }
    EXPECT_EQ(resets.count(), 0);
    // A new order has to be told as row moves too; a layout change would pass the comparisons
    // above but is not accepted.
    EXPECT_EQ(layouts.count(), 0);
    // The moved script left its groups behind with its old row; the store's own lists came back with it.
    EXPECT_FALSE(model.indexOf("c-a").isValid());
}

TEST_F(ProjectTreeModelTest, ActiveAndUnfoldedRowsFollowTheInterfaceState)
{
    fetch(section());
    fetch(model.indexOf("p-a"));
    fetch(model.indexOf("s-1"));
    // Created after the fetches, so it counts just the signals of the steps below.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    tree.setActiveItemId(QStringLiteral("s-2"));
    EXPECT_TRUE(model.indexOf("s-2").data(ProjectTreeModel::ActiveRole).toBool());
    EXPECT_EQ(changed.count(), 1) << "only the row that changed is repainted";

    // The active mark passes from the script's row to the group row of the script whose characters
    // are shown.
    ui.navigateToEntityViewer(View::Characters, QStringLiteral("s-1"));
    EXPECT_FALSE(model.indexOf("s-2").data(ProjectTreeModel::ActiveRole).toBool()) << "a viewer is shown, not the script";
    EXPECT_TRUE(model.indexOf("s-1:characters").data(ProjectTreeModel::ActiveRole).toBool());
    EXPECT_TRUE(model.indexOf("s-1").data(ProjectTreeModel::ShouldExpandRole).toBool()) << "the viewer's script unfolds";

    // Going to a project takes the mark off the group row again, so the former active row has to
    // be updated along with the new one.
    ui.navigateToProject(QStringLiteral("p-a"));
    EXPECT_TRUE(model.indexOf("p-a").data(ProjectTreeModel::ActiveRole).toBool());
    EXPECT_FALSE(model.indexOf("s-1:characters").data(ProjectTreeModel::ActiveRole).toBool());
}
