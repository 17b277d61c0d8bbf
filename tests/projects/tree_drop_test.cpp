/*
 * Checks the rules that turn a drop in the project tree into an action, and the sorting and labels
 * of its entries. decideDrop() gets the dragged id, the target id, both project lists and whether
 * there is a user, and returns a DropAction without touching a store. The cases are therefore
 * plain rows in a table, compared as whole values.
 */
#include "projects/tree_drop.h"
#include "projects/tree_labels.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// Id and name, and for scripts id and title, are the same string, so the table can refer to
// everything by its short id.
ProjectNode project(const char* id, std::initializer_list<const char*> scripts)
{
    ProjectNode p{QString::fromLatin1(id), QString::fromLatin1(id), {}};
    for (const char* s : scripts) {
        ScriptNode node;
        node.id = node.title = QString::fromLatin1(s);
        p.scripts.push_back(node);
    }
    return p;
}

using K = DropAction::Kind;

struct DropCase {
    const char* name;
    const char* dragged;
    // No value means the drop happened over nothing that accepts one.
    std::optional<QString> target;
    bool hasUser;
    DropAction expected;
};

} // namespace

TEST(TreeDrop, DecisionTable)
{
    // Private: a (a1, a2, a3), b (b1); public: c (c1).
    const std::vector<ProjectNode> priv{project("a", {"a1", "a2", "a3"}), project("b", {"b1"})};
    const std::vector<ProjectNode> pub{project("c", {"c1"})};
    const QString privateId = PRIVATE_SECTION_DROP_ID;
    const QString publicId = PUBLIC_SECTION_DROP_ID;
    // The number in an action is the target position. Moving a1 to project b gives 1, the end of
    // its one-script list; dropping a1 on a3 gives 2, the place a3 holds before the move. The last
    // flag tells whether the destination is private. An empty action stands for doing nothing.
    const DropCase cases[] = {
        {"script onto another project's row appends", "a1", "b", true, {K::MoveScript, "a1", "a", "b", 1, true}},
        {"script onto a public project appends there", "b1", "c", true, {K::MoveScript, "b1", "b", "c", 1, false}},
        {"script onto its own project does nothing", "a1", "a", true, {}},
        {"script onto a script of another project does nothing", "a1", "b1", true, {}},
        {"script onto a script of its project takes its place", "a1", "a3", true, {K::ReorderScript, "a1", "a", "a", 2, true}},
        {"script moves need no user", "a3", "a1", false, {K::ReorderScript, "a3", "a", "a", 0, true}},
        {"script onto a section does nothing", "a1", privateId, true, {}},
        {"project onto its own section does nothing", "a", privateId, true, {}},
        {"private project onto the public section moves it", "a", publicId, true, {K::MoveProjectToSection, "a", {}, {}, 0, false}},
        {"public project onto the private section moves it", "c", privateId, true, {K::MoveProjectToSection, "c", {}, {}, 0, true}},
        {"project onto another project of its section takes its place", "a", "b", true, {K::ReorderProject, "a", {}, {}, 1, true}},
        {"project onto a project of the other section does nothing", "a", "c", true, {}},
        {"project onto a script does nothing", "b", "a2", true, {}},
        {"project moves need a user", "a", "b", false, {}},
        {"project section moves need a user", "c", privateId, false, {}},
        {"no target does nothing", "a1", std::nullopt, true, {}},
        {"dropping onto itself does nothing", "a1", "a1", true, {}},
        {"an unknown dragged id does nothing", "zz", "a", true, {}},
    };
    for (const DropCase& c : cases) {
        // Names the failing row, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideDrop(QString::fromLatin1(c.dragged), c.target, priv, pub, c.hasUser), c.expected);
    }
}

TEST(TreeLabels, EntitiesSortIgnoringCaseAndShowCapitalised)
{
    const std::vector<EntityNode> sorted =
        sortedByName({{"1", "zoe", {}, {}}, {"2", "Adam", {}, {}}, {"3", "mark", {}, {}}}, QStringLiteral("en"));
    QStringList names;
    for (const EntityNode& e : sorted)
        names << capitalised(e.name);
    // The names are sorted as stored and capitalised only for display, so the stored "zoe" and
    // "mark" keep their spelling.
    EXPECT_EQ(names, (QStringList{"Adam", "Mark", "Zoe"}));
    // Each word gets a capital, not just the first one.
    EXPECT_EQ(capitalised(QStringLiteral("old mill road")), QStringLiteral("Old Mill Road"));
}
