/*
 * Runs the account commands of lumora-cli by driving the editor's asynchronous session code to one
 * result. signIn, status and signOut each build a CliAccount, start an operation whose callback
 * calls finish(), block in wait() and only then print. Results go to out, prompts and errors to
 * err, so the output can be piped. The exit status is 1 when sign-in fails or is not configured,
 * and 64 for wrong arguments or an empty password.
 */
#include "shell/cli_account.h"

#include "shell/cli_backend.h"
#include "sync/account_session.h"

#include <QEventLoop>

#include <nlohmann/json.hpp>

#include <termios.h>
#include <unistd.h>

namespace lumora {

namespace {

// The account machinery of the editor, without its window.
struct CliAccount : CliBackend {
    // The CliBackend base is built first, so auth, settings and scheduler exist when session
    // receives them. The lambda reads the stored id when it is called, not here.
    explicit CliAccount(QTextStream& err)
        : CliBackend(err, QStringLiteral("lumora-cli: no keychain available; the session ends with this command")),
          session(AccountSession::Dependencies{auth, settings, scheduler, [this] { return storedAnonymousUserId(settings); }})
    {
    }

    // Runs the event loop until finish() is called; network answers and keychain jobs arrive that way.
    void wait()
    {
        // A callback may run before the loop starts. quit() has no effect on a loop that is not
        // running, so without this test exec() would then wait for a call that has already come.
        if (!finished)
            loop.exec();
    }
    void finish()
    {
        // The tokens reach the keychain before the process ends.
        auth.afterPendingWrites([this] {
            finished = true;
            loop.quit();
        });
    }

    AccountSession session;
    QEventLoop loop;
    bool finished = false;
};

void printUser(QTextStream& out, const AppUser& user, bool signedIn)
{
    const nlohmann::ordered_json json{{"id", user.id.toStdString()},
                                      {"email", user.email.toStdString()},
                                      {"name", user.name.toStdString()},
                                      {"signedIn", signedIn},
                                      {"mode", signedIn ? "account" : "guest"}};
    out << QString::fromStdString(json.dump(2)) << "\n";
}

// One line of standard input, not shown while typed at a terminal.
QString readPassword(QTextStream& in)
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops whatever was typed before echo went off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const QString password = in.readLine();
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return password;
}

int signIn(const QString& email, QTextStream& in, QTextStream& out, QTextStream& err)
{
    CliAccount account(err);
    if (!account.session.isConfigured()) {
        err << "lumora-cli: " << notConfiguredError() << "\n";
        return 1;
    }
    // The prompt shows only at a terminal and is flushed at once, as it would otherwise sit in the
    // buffer while the command waits for input.
    if (isatty(STDIN_FILENO))
        err << "Password: " << Qt::flush;
    const QString password = readPassword(in);
    if (password.isEmpty()) {
        err << "lumora-cli: no password on standard input\n";
        return 64;
    }
    AccountResult result;
    // The result is copied because it is read after wait() returns. A failure also goes through
    // finish(), so the loop ends either way.
    account.session.signIn(email, password, [&](const AccountResult& r) {
        result = r;
        account.finish();
    });
    account.wait();
    if (!result.success) {
        err << "lumora-cli: " << (result.error.isEmpty() ? QStringLiteral("Login failed") : result.error) << "\n";
        return 1;
    }
    printUser(out, *result.user, true);
    return 0;
}

int status(QTextStream& out, QTextStream& err)
{
    CliAccount account(err);
    AppUser user;
    bool signedIn = false;
    account.session.initialize([](const AppUser&, bool) {}, [&](const AppUser& u, bool authenticated) {
        user = u;
        signedIn = authenticated;
        account.finish();
    });
    account.wait();
    printUser(out, user, signedIn);
    return 0;
}

int signOut(QTextStream& out, QTextStream& err)
{
    CliAccount account(err);
    // Signing out begins only once restoring has reported back, and only the inner callback ends
    // the wait.
    account.auth.restoreSession([&] {
        account.session.signOut([&] { account.finish(); });
    });
    account.wait();
    out << "Signed out\n";
    return 0;
}

} // namespace

int runAccountCommand(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err)
{
    if (args.size() == 2 && args[0] == QLatin1String("signin"))
        return signIn(args[1], in, out, err);
    if (args.size() == 1 && args[0] == QLatin1String("status"))
        return status(out, err);
    if (args.size() == 1 && args[0] == QLatin1String("signout"))
        return signOut(out, err);
    err << "usage: lumora-cli account signin EMAIL   (the password is read from standard input)\n"
           "       lumora-cli account status         the current user as JSON: id, email, name, signed in or guest\n"
           "       lumora-cli account signout\n";
    return 64;
}

} // namespace lumora
