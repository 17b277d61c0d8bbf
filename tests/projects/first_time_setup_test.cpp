/*
 * Checks what a guest's start does: an empty project list leads to one sample project that is
 * created and opened, and a non-empty one leaves the database as it was. A test seeds the
 * fixture's database, builds a ProjectsRun over it and runs the setup, with the scheduler run
 * afterwards so that the open can finish. The database outlives the run, so a second start sees
 * what the first one stored.
 */
#include "common/error.h"
#include "common/log.h"
#include "formats/fountain_reader.h"
#include "projects/projects_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

class FirstTimeSetupTest : public ::testing::Test, public RecordServicesFixture {
protected:
    // One start of the program for the guest: tree, then first-time setup, then the open completes.
    ProjectsRun& start()
    {
        // Replaces the run of an earlier start(), so a reference returned by that call must not be
        // used after this one.
        m_run = std::make_unique<ProjectsRun>(*this, GUEST_ID);
        m_run->projects.loadProjectsFromDB(GUEST_ID);
        m_run->setup.run(GUEST_ID);
        scheduler.runDue();
        return *m_run;
    }

    std::unique_ptr<ProjectsRun> m_run;
};

QString sampleFromResource()
{
    // The expected text comes from the resource through the parser, so the sample can be reworded
    // without touching the comparisons.
    QFile file(FirstTimeSetup::SAMPLE_RESOURCE);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return parseFountainText(QString::fromUtf8(file.readAll()));
}

TEST_F(FirstTimeSetupTest, FirstStartCreatesTheSampleOnceAndOpensIt)
{
    LogCapture logs;
    ProjectsRun& r = start();
    EXPECT_TRUE(logs.contains("[FirstTimeSetup] First-time user detected, creating sample project..."));

    const std::vector<Record> stored = projects.listProjects(GUEST_ID);
    ASSERT_EQ(stored.size(), 1u);
    const Record project = stored[0];
    EXPECT_EQ(stringField(project, "name"), "Your First Project");
    EXPECT_TRUE(boolField(project, "isPrivate"));
    EXPECT_EQ(stringField(project, "userId"), GUEST_ID);
    const std::vector<Record> scriptRecords = scripts.listScripts(recordId(project));
    ASSERT_EQ(scriptRecords.size(), 1u);
    const QString scriptId = recordId(scriptRecords[0]);
    EXPECT_EQ(stringField(scriptRecords[0], "title"), "Untitled Screenplay");

    EXPECT_EQ(projectIds(r.projects.privateProjects()), QStringList{recordId(project)});
    EXPECT_EQ(r.ui.order.privateProjects, QStringList{recordId(project)});
    EXPECT_EQ(r.ui.order.scripts.value(recordId(project)), QStringList{scriptId});
    EXPECT_TRUE(r.ui.isOpen(TreeUiState::Node::Project, recordId(project)));
    EXPECT_EQ(r.projects.activeItemId(), scriptId);

    const QString sample = sampleFromResource();
    // Stops here on an empty sample, since the comparisons below could otherwise pass with empty
    // text on both sides.
    ASSERT_FALSE(sample.isEmpty());
    EXPECT_TRUE(sample.contains("FADE TO BLACK."));
    EXPECT_EQ(r.scriptStore.activeScriptId(), scriptId);
    EXPECT_EQ(r.scriptStore.editorContent(), sample);
    EXPECT_EQ(r.scriptStore.importContent(), sample); // the autosave stores it from here

    logs.clear();
    start();
    EXPECT_TRUE(logs.contains("[FirstTimeSetup] Returning user, skipping sample project creation"));
    EXPECT_EQ(db->count(Collection::Projects), 1);
    EXPECT_EQ(db->count(Collection::Scripts), 1);
}

TEST_F(FirstTimeSetupTest, AGuestWhoseProjectsAreAllInTheTrashGetsANewSample)
{
    // The trashed project keeps its record, so the count reaches 2 while listProjects returns just
    // the new sample.
    putProject("project-old", "Old", true, GUEST_ID, 100);
    putScript("script-old", "Old", "project-old", 100);
    start();
    EXPECT_EQ(db->count(Collection::Projects), 2);
    ASSERT_EQ(projects.listProjects(GUEST_ID).size(), 1u);
    EXPECT_EQ(stringField(projects.listProjects(GUEST_ID)[0], "name"), "Your First Project");
}

TEST_F(FirstTimeSetupTest, AGuestWhoSeesAnAccountsProjectIsNotNew)
{
    putProject("project-account", "Account work", true, "user-account");
    start();
    EXPECT_EQ(db->count(Collection::Projects), 1);
}

TEST_F(FirstTimeSetupTest, AFailedSaveIsLoggedAndRethrown)
{
    // Built before the close because the constructor reads the preferences; start() would also
    // load the tree, and the error has to come from the setup alone.
    m_run = std::make_unique<ProjectsRun>(*this, GUEST_ID);
    db->close();
    LogCapture logs;
    EXPECT_THROW(m_run->setup.run(GUEST_ID), Error);
    EXPECT_TRUE(logs.contains("[FirstTimeSetup] Error creating sample project:"));
    EXPECT_TRUE(m_run->projects.privateProjects().empty());
}

} // namespace
