#pragma once

#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

namespace lumora {

// Reads a screenplay file into the stored document text; nothing (after saying why on the error stream)
// when the file cannot be read.
using ScreenplayReader = std::function<std::optional<QString>(const QString& path)>;

// The script id the derived ids are computed for when --script-id is not given.
inline const QString INSPECT_DEFAULT_SCRIPT_ID = QStringLiteral("script");

// `lumora-cli inspect FILE [--script-id ID]`: prints, as JSON, the scenes, outline entries, characters
// and locations derived from the screenplay, with their ids and colours as the editor would store them
// for that script. Returns the process exit status.
int runInspectCommand(const QStringList& args, const ScreenplayReader& read, QTextStream& out, QTextStream& err);

// `lumora-cli stats FILE [--script-id ID]`: prints the script's statistics as JSON, the same record the
// statistics dialog shows for the script once its lists are derived.
int runStatsCommand(const QStringList& args, const ScreenplayReader& read, QTextStream& out, QTextStream& err);

} // namespace lumora
