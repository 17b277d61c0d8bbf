#pragma once

#include <QStringList>
#include <QTextStream>

namespace lumora {

// `lumora-cli backup export [FILE] | import FILE [--replace] | stats` on the database the app uses
// (LUMORA_HOME or the user data folder). Returns the process exit status; messages go to out / err.
int runBackupCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace lumora
