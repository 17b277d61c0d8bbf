#pragma once

#include <QStringList>
#include <QTextStream>

namespace lumora {

// `lumora-cli sync` (one full sync for the signed-in user of the data folder, the outcome as JSON) and
// `lumora-cli sync status` (the queue as the engine sees it). Returns the process exit status: 2 when
// the backend cannot be reached, 1 for any other failure.
int runSyncCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace lumora
