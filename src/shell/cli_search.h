#pragma once

#include <QStringList>
#include <QTextStream>

namespace lumora {

// `lumora-cli search TEXT [--limit N]`: the editor's search over the database the app uses (LUMORA_HOME
// or the user data folder), for the data folder's own user, printed as a JSON array of results. The
// limit defaults to the dialog's 30. Returns the process exit status.
int runSearchCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace lumora
