/*
 * Checks the sync command of lumora-cli by exit status and output, with a new process per call on
 * one data folder where nobody has signed in. The status call prints an empty queue as JSON, and a
 * sync that cannot run names its cause.
 */
#include "live_backend.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

CliRun cliSync(const QStringList& args, const BackendSettings& backend, const QString& home)
{
    return runCli(QStringList{QStringLiteral("sync")} + args, {}, backend, home);
}

TEST(CliSync, StatusPrintsTheQueueAndASyncThatCannotRunSaysWhy)
{
    TempHome home;
    const CliRun status = cliSync({QStringLiteral("status")}, liveBackend(), home.path());
    ASSERT_EQ(status.status, 0) << status.err.toStdString();
    const nlohmann::json json = nlohmann::json::parse(status.out.toStdString(), nullptr, false);
    EXPECT_EQ(json["pending"], 0);
    EXPECT_EQ(json["failed"], 0);
    EXPECT_EQ(json["connectionState"], "unknown");
    EXPECT_EQ(json["syncInProgress"], false);

    struct Case {
        const char* name;
        BackendSettings backend;
        int status;
        const char* message;
    };
    // Status 2 sets an unreachable backend apart from the other causes, which give 1. Nobody is
    // signed in for the first row either, so it also shows that the unreachable backend is
    // reported ahead of the missing sign-in.
    const Case cases[] = {
        {"backend refuses", refusingBackend(), 2, "the backend cannot be reached"},
        {"guest", liveBackend(), 1, "not signed in"},
        {"no backend", BackendSettings{}, 1, "Supabase not configured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = cliSync({}, c.backend, home.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    }
    // The word is not a known argument, so even with a live backend the run ends as a usage error.
    EXPECT_EQ(cliSync({QStringLiteral("now")}, liveBackend(), home.path()).status, 64);
}

} // namespace
} // namespace lumora::test
