#pragma once

#include <QFont>
#include <QString>

namespace lumora {

// The script text face: the four JetBrains Mono faces compiled into the program, falling back to the
// platform's monospaced font when they cannot be registered.
class ScriptFonts {
public:
    // Registers the compiled-in faces once; safe to call from anywhere on the GUI thread.
    static QString family();
    static QFont scriptFont(int pixelSize);
    // The paths of the compiled-in faces (regular, bold, italic, bold italic).
    static QStringList facePaths();
};

} // namespace lumora
