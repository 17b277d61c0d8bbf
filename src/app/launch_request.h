#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace lumora {

class Notifier;

// One thing a launch of the program asks the window to open: a screenplay to import as a new script,
// a backup to offer for import, or a return link of the account pages.
struct LaunchRequest {
    enum class Kind { Fountain, Fdx, Backup, AuthCallback };
    Kind kind = Kind::Fountain;
    QString path; // absolute and clean; files only
    QUrl url;     // AuthCallback only

    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

inline const QString LUMORA_URL_SCHEME = QStringLiteral("lumora");

// The requests among a launch's arguments (the program name left out), in their order and each once.
// A file counts by its extension (.fountain, .fdx, .lumora; case does not matter), whether or not it
// exists: opening it says what is wrong. Relative paths are resolved against workingDirectory, the
// launching process's, and file:// URLs (as file managers pass them) are taken as their local path.
// Options ("-x", "--y") and anything else are ignored; after "--" every argument is a file name.
std::vector<LaunchRequest> classifyLaunchArguments(const QStringList& arguments, const QString& workingDirectory);

// Why the file cannot be opened at all (missing, a folder, unreadable), in the writer's words; empty
// when it can be read.
QString openFileProblem(const QString& path);

// The error toast for a file that was not opened: "Could not open <name>" over the reason. Logged.
void reportUnopenedFile(Notifier& notifier, const QString& path, const QString& reason);

// The URL without its query and fragment, for the log: a return link carries tokens.
QString redactedUrl(const QUrl& url);

} // namespace lumora
