/*
 * Checks the dialogs for a new project, a new script and a rename, from opening to the change in
 * the project tree. Tests open a dialog by changing the interface state, type into it and press
 * its buttons, and then look at both the state and the store. The stores are real and work on a
 * database filled by the fixture, so a confirmed dialog really creates or renames something. A
 * closed dialog must also clear its flag in the state, while a failed action leaves both the flag
 * and the dialog as they were.
 */
#include "app/ui/window_dialogs.h"
#include "common/log.h"
#include "editor/script_store.h"
#include "kit/notifier.h"
#include "projects/projects_store.h"
#include "state/ui_store.h"
#include "storage/record_services_fixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString USER = QStringLiteral("user-1");

// The three dialogs over the real interface state and the real project tree on a real database.
class WindowDialogsTest : public ::testing::Test, public RecordServicesFixture {
protected:
    // The records go straight into the database, so the tree knows nothing of them until it is
    // loaded; loading has to stay last. Afterwards there are two private projects, Zed and beta,
    // which is the count the tests start from.
    void SetUp() override
    {
        putProject("p-zed", "Zed", true, USER);
        putProject("p-beta", "beta", true, USER);
        putProject("p-alpha", "Alpha", false, USER); // public: offered too
        putScript("s-one", "One", "p-beta");
        tree.loadProjectsFromDB(USER);
    }

    QString labelText(const char* name) const
    {
        auto* label = dialogs.openDialog() ? dialogs.openDialog()->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Needs an open dialog with a button box; neither is checked, so assert that the dialog is
    // open before calling it.
    QStringList buttonTexts() const
    {
        QStringList out;
        for (QAbstractButton* b : dialogs.openDialog()->findChild<QDialogButtonBox*>()->buttons())
            out << b->text();
        return out;
    }

    // Lists the entries in the order of the picker, so that a comparison also covers the sorting.
    // The picker must exist, which is not so when there are no projects.
    QStringList pickerEntries() const
    {
        QStringList out;
        for (int i = 0; i < dialogs.projectPicker()->count(); ++i)
            out << dialogs.projectPicker()->itemText(i);
        return out;
    }

    static void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w, key, mods); }

    // The dialogs ask for the user and the guest flag through lambdas, so a test can change either
    // one while the dialogs exist.
    QString user = USER;
    bool guest = true;
    QWidget window;
    // The order of these members matters: the interface state asks the script store for the active
    // script, the tree uses both, and the dialogs use the state, the tree and the notifier. Each
    // is built after what it refers to and destroyed before it.
    ScriptStore scriptStore;
    UIStore ui{{nullptr, [&] { return scriptStore.activeScriptId(); }, scheduler, scheduler}};
    ProjectsStore tree{{RecordServicesFixture::projects, scripts, scenes, characters, locations, props, trash},
                       scriptStore, ui};
    Notifier notifier;
    WindowDialogs dialogs{{ui, tree, notifier, [this] { return user; }, [this] { return guest; }}, &window};
};

} // namespace

TEST_F(WindowDialogsTest, NewProjectHasItsTextsAndCreatesAPrivateProjectWithTheTrimmedName)
{
    // The dialog is opened through the state and not by a direct call, as the dialogs follow the
    // flags of the interface state.
    ui.setShowNewProjectDialog(true);
    ASSERT_NE(dialogs.openDialog(), nullptr);
    EXPECT_EQ(dialogs.openDialog()->windowTitle(), QStringLiteral("Create New Project"));
    EXPECT_EQ(labelText("dialogDescription"), QStringLiteral("Enter a name for your new project."));
    EXPECT_EQ(labelText("guestNote"),
              QStringLiteral("Note: Your project will be saved locally. Sign in to sync across devices."));
    EXPECT_EQ(dialogs.nameField()->placeholderText(), QStringLiteral("My Project"));
    EXPECT_EQ(buttonTexts(), (QStringList{"Create Project", "Cancel"}));

    // Blank names cannot be created; what was typed is gone at the next opening.
    dialogs.nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(dialogs.confirmButton()->isEnabled());
    dialogs.nameField()->setText(QStringLiteral("Draft"));
    dialogs.openDialog()->reject();
    // Rejecting is reported back, so the state does not go on claiming that a dialog is open.
    EXPECT_FALSE(ui.state().showNewProjectDialog);
    guest = false;
    ui.setShowNewProjectDialog(true);
    EXPECT_EQ(dialogs.nameField()->text(), QString());
    EXPECT_EQ(labelText("guestNote"), QStringLiteral("<none>")); // a signed-in user syncs anyway

    // While the store works, the button reads "Creating..." and takes no second press.
    QStringList duringCreate;
    // The store reports the change while the create call is still running, which is the one moment
    // to see the busy button. Each report adds two entries, the text and "0" or "1" for enabled;
    // the null check covers reports that come when no dialog is open.
    QObject::connect(&tree, &ProjectsStore::projectsChanged, &window, [&] {
        if (dialogs.confirmButton())
            duringCreate << dialogs.confirmButton()->text() << QString::number(dialogs.confirmButton()->isEnabled());
    });
    dialogs.nameField()->setText(QStringLiteral("  Second Draft "));
    press(dialogs.nameField(), Qt::Key_Return, Qt::ShiftModifier); // Shift+Enter does not submit
    // Still Zed and beta; Alpha is public and does not count here.
    EXPECT_EQ(tree.privateProjects().size(), 2u);
    press(dialogs.nameField(), Qt::Key_Return);
    ASSERT_FALSE(duringCreate.isEmpty());
    // Compares the first report only, as later ones may find the button in another state.
    EXPECT_EQ(duringCreate.mid(0, 2), (QStringList{"Creating...", "0"}));
    EXPECT_EQ(dialogs.openDialog(), nullptr);
    EXPECT_FALSE(ui.state().showNewProjectDialog);
    ASSERT_EQ(tree.privateProjects().size(), 3u);
    EXPECT_EQ(tree.privateProjects().back().name, QStringLiteral("Second Draft"));
}

TEST_F(WindowDialogsTest, NewProjectDoesNothingWithoutAUser)
{
    // Nobody is signed in when the button is pressed. The name is valid, so the missing user alone
    // has to stop the creation, and the dialog stays open with nothing added.
    user.clear();
    ui.setShowNewProjectDialog(true);
    dialogs.nameField()->setText(QStringLiteral("Orphan"));
    dialogs.confirmButton()->click();
    EXPECT_NE(dialogs.openDialog(), nullptr);
    EXPECT_TRUE(ui.state().showNewProjectDialog);
    EXPECT_EQ(tree.privateProjects().size(), 2u);
}

TEST_F(WindowDialogsTest, NewScriptOffersEveryProjectByNameAndPreselectsTheTarget)
{
    ui.openNewScriptDialog();
    ASSERT_NE(dialogs.projectPicker(), nullptr);
    EXPECT_EQ(dialogs.openDialog()->windowTitle(), QStringLiteral("Create New Script"));
    EXPECT_EQ(labelText("dialogDescription"), QStringLiteral("Select a project and enter a title for your new script."));
    EXPECT_EQ(labelText("guestNote"), QStringLiteral("Note: Your script will be saved locally. Sign in to sync across devices."));
    EXPECT_EQ(dialogs.projectPicker()->placeholderText(), QStringLiteral("Select a project"));
    EXPECT_EQ(dialogs.nameField()->placeholderText(), QStringLiteral("Untitled Script"));
    // A comparison by character code would give Alpha, Zed, beta, since capitals come before small
    // letters.
    EXPECT_EQ(pickerEntries(), (QStringList{"Alpha", "beta", "Zed"})); // both sections, case-blind
    // No target was given, so the first entry is chosen.
    EXPECT_EQ(dialogs.projectPicker()->currentText(), QStringLiteral("Alpha"));
    EXPECT_EQ(buttonTexts(), (QStringList{"Create Script", "Cancel"}));
    EXPECT_FALSE(dialogs.confirmButton()->isEnabled()); // no title yet
    dialogs.nameField()->setText(QStringLiteral("Pilot"));
    // Index -1 means no selection. The title is filled in by now, so the disabled button can only
    // be due to the missing project.
    dialogs.projectPicker()->setCurrentIndex(-1);
    EXPECT_FALSE(dialogs.confirmButton()->isEnabled()); // no project
    dialogs.openDialog()->reject();
    EXPECT_FALSE(ui.state().showNewScriptDialog);

    // From a project's own button: that project even though it sorts last; the title starts empty.
    ui.openNewScriptDialog(QStringLiteral("p-zed"));
    EXPECT_EQ(dialogs.projectPicker()->currentText(), QStringLiteral("Zed"));
    EXPECT_EQ(dialogs.nameField()->text(), QString());
    dialogs.nameField()->setText(QStringLiteral(" Pilot  "));
    // Key_Enter is the key on the number pad; Qt reports it apart from Key_Return, and it has to
    // submit as well.
    press(dialogs.nameField(), Qt::Key_Enter);
    EXPECT_FALSE(ui.state().showNewScriptDialog);
    const ProjectNode* zed = tree.findProject(QStringLiteral("p-zed"));
    ASSERT_NE(zed, nullptr);
    ASSERT_EQ(zed->scripts.size(), 1u);
    EXPECT_EQ(zed->scripts.front().title, QStringLiteral("Pilot"));
}

TEST_F(WindowDialogsTest, NewScriptThatFailsIsLoggedAndKeepsTheDialogWithItsText)
{
    ui.openNewScriptDialog(QStringLiteral("p-zed"));
    dialogs.nameField()->setText(QStringLiteral("Pilot"));
    // The picker was filled at opening and still offers Zed, so the press below sends the id of a
    // project that the store no longer has.
    tree.deleteProject(QStringLiteral("p-zed"), true); // gone behind the open dialog
    // Starts after the deletion, so the log holds only what the press causes.
    LogCapture log;
    dialogs.confirmButton()->click();
    EXPECT_TRUE(log.contains(QStringLiteral("Error creating script:")));
    ASSERT_NE(dialogs.openDialog(), nullptr);
    EXPECT_TRUE(ui.state().showNewScriptDialog);
    EXPECT_EQ(dialogs.nameField()->text(), QStringLiteral("Pilot"));
    // The button must come back from its busy state, with its own text and enabled, so that the
    // user can try again.
    EXPECT_EQ(dialogs.confirmButton()->text(), QStringLiteral("Create Script"));
    EXPECT_TRUE(dialogs.confirmButton()->isEnabled());
}

TEST_F(WindowDialogsTest, NewScriptWithoutProjectsLeadsToTheNewProjectDialog)
{
    // Loading for another user replaces the tree, which leaves it without any project to offer.
    tree.loadProjectsFromDB(QStringLiteral("user-without-projects"));
    ui.openNewScriptDialog();
    EXPECT_EQ(dialogs.projectPicker(), nullptr);
    EXPECT_EQ(labelText("dialogDescription"), QStringLiteral("You need to create a project first before adding scripts."));
    EXPECT_EQ(buttonTexts(), (QStringList{"Create Project", "Cancel"}));
    // Here the confirm button creates nothing: it closes this dialog and opens the other by
    // switching both flags in the state.
    dialogs.confirmButton()->click();
    EXPECT_FALSE(ui.state().showNewScriptDialog);
    EXPECT_TRUE(ui.state().showNewProjectDialog);
    ASSERT_NE(dialogs.openDialog(), nullptr);
    EXPECT_EQ(dialogs.openDialog()->windowTitle(), QStringLiteral("Create New Project"));
}

TEST_F(WindowDialogsTest, RenameSavesTheTrimmedNameAndStaysOpenOnAFailure)
{
    ui.setShowRenameDialog(true, RenameDialogData{"s-one", "One", RenameKind::Script, "p-beta"});
    ASSERT_NE(dialogs.openDialog(), nullptr);
    EXPECT_EQ(dialogs.openDialog()->windowTitle(), QStringLiteral("Rename"));
    EXPECT_EQ(dialogs.nameField()->text(), QStringLiteral("One"));
    EXPECT_EQ(buttonTexts(), (QStringList{"Save", "Cancel"}));
    // A tab counts as blank too, so a name of white space alone cannot be saved.
    dialogs.nameField()->setText(QStringLiteral(" \t"));
    EXPECT_FALSE(dialogs.confirmButton()->isEnabled());
    dialogs.nameField()->setText(QStringLiteral("  One, revised "));
    dialogs.confirmButton()->click();
    EXPECT_FALSE(ui.state().showRenameDialog);
    EXPECT_EQ(tree.findScript(QStringLiteral("s-one"))->title, QStringLiteral("One, revised"));

    // A project needs a current user: without one the rename is refused and the dialog stays.
    user.clear();
    ui.setShowRenameDialog(true, RenameDialogData{"p-zed", "Zed", RenameKind::Project, "private"});
    dialogs.nameField()->setText(QStringLiteral("Zed II"));
    // Begins after the successful rename above, so the message found can only belong to the
    // refused one.
    LogCapture log;
    press(dialogs.nameField(), Qt::Key_Return);
    EXPECT_TRUE(log.contains(QStringLiteral("Error renaming item: User not authenticated")));
    EXPECT_NE(dialogs.openDialog(), nullptr);
    EXPECT_TRUE(ui.state().showRenameDialog);
    // The tree must keep the old name; a refused rename may not show up even for a while.
    EXPECT_EQ(tree.findProject(QStringLiteral("p-zed"))->name, QStringLiteral("Zed"));
}

// Not a check: the New Script dialog for a guest, for looking at by eye. Run with
// --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Gallery*'; the PNG goes to
// $LUMORA_GALLERY_DIR (default /tmp).
TEST_F(WindowDialogsTest, DISABLED_Gallery)
{
    // Unlike the theme gallery, this does not create the folder, so it has to exist before the
    // run.
    const QString dir = qEnvironmentVariable("LUMORA_GALLERY_DIR", QStringLiteral("/tmp"));
    ui.openNewScriptDialog(QStringLiteral("p-beta"));
    // Fits the dialog to its content first, since the grab takes the widget at its present size.
    dialogs.openDialog()->adjustSize();
    QApplication::processEvents(); // layouts settle before the picture; never done in the program
    dialogs.openDialog()->grab().save(dir + QStringLiteral("/dialog-new-script.png"));
}
