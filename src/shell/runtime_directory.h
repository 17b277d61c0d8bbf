#pragma once

#include <QString>

namespace lumora {

struct RuntimeDirectory {
    QString path;    // empty when no safe folder could be found
    QString error;   // why, when path is empty
    QString warning; // set when XDG_RUNTIME_DIR was present but unusable and the fallback was taken
    bool ok() const { return !path.isEmpty(); }
};

// A folder only the current user can enter, for sockets and other per-session files:
// $XDG_RUNTIME_DIR when it is a folder of ours closed to everyone else, otherwise
// "<fallbackBase>/lumora-<uid>", created with mode 0700 and checked to be ours (not a link).
RuntimeDirectory userRuntimeDirectory(const QString& fallbackBase = {});

} // namespace lumora
