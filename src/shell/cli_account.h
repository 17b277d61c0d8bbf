#pragma once

#include <QStringList>
#include <QTextStream>

namespace lumora {

// `lumora-cli account signin EMAIL | status | signout` with the editor's session storage (the
// keychain), data folder (LUMORA_HOME or the user data folder) and backend settings. The password of
// signin is read from standard input, never from an argument. Returns the process exit status.
int runAccountCommand(const QStringList& args, QTextStream& in, QTextStream& out, QTextStream& err);

} // namespace lumora
