/*
 * Runs the account command of lumora-cli as a separate process per step and checks its exit
 * status, its JSON on standard output and its messages on standard error. The steps share one data
 * folder and go from a good sign-in through three refused ones to the status and the sign-out.
 */
#include "live_backend.h"

#include "backend_env.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace lumora::test {
namespace {

CliRun cli(const QStringList& args, const QByteArray& input, const BackendSettings& backend, const QString& home)
{
    return runCli(QStringList{QStringLiteral("account")} + args, input, backend, home);
}

TEST(CliAccount, SignInReadsThePasswordFromStandardInputAndPrintsTheUser)
{
    backend::Api api;
    const backend::Account account = backend::signUp(api, "Cli Writer");
    TempHome home;
    const QString email = QString::fromStdString(account.email);

    const CliRun good = cli({QStringLiteral("signin"), email}, QByteArray::fromStdString(account.password) + "\n", liveBackend(), home.path());
    EXPECT_EQ(good.status, 0) << good.err.toStdString();
    const nlohmann::json user = nlohmann::json::parse(good.out.toStdString(), nullptr, false);
    EXPECT_EQ(user["id"], account.userId);
    EXPECT_EQ(user["name"], "Cli Writer");
    EXPECT_EQ(user["signedIn"], true);
    // The password must not be echoed in the messages either.
    EXPECT_FALSE(good.err.contains(QString::fromStdString(account.password)));

    const CliRun wrong = cli({QStringLiteral("signin"), email}, "not it\n", liveBackend(), home.path());
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Invalid login credentials")));

    // Standard input is empty here, so the extra argument is the one place the password could come
    // from; the run ends with the usage status 64.
    const CliRun inArgument = cli({QStringLiteral("signin"), email, QString::fromStdString(account.password)}, "", liveBackend(), home.path());
    EXPECT_EQ(inArgument.status, 64) << "a password is never taken from the command line";

    const CliRun unconfigured = cli({QStringLiteral("signin"), email}, "x\n", BackendSettings{}, home.path());
    EXPECT_EQ(unconfigured.status, 1);
    EXPECT_TRUE(unconfigured.err.contains(QStringLiteral("Supabase not configured")));

    const CliRun status = cli({QStringLiteral("status")}, "", liveBackend(), home.path());
    EXPECT_EQ(status.status, 0);
    const nlohmann::json now = nlohmann::json::parse(status.out.toStdString(), nullptr, false);
    // Output that does not parse becomes a discarded value and no exception, so it is caught here
    // and printed.
    ASSERT_TRUE(now.is_object()) << status.out.toStdString();
    // Looks for the keys and not their values, which keeps the check to the shape of the answer.
    for (const char* key : {"id", "email", "name", "signedIn"})
        EXPECT_TRUE(now.contains(key)) << key;
    EXPECT_EQ(cli({QStringLiteral("signout")}, "", liveBackend(), home.path()).status, 0);
}

} // namespace
} // namespace lumora::test
