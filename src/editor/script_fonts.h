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
    // Registers the faces of one family (each call registers them again: call once and keep the name)
    // and returns the family's name, or fallback when none of them could be registered.
    static QString registerFaces(const QStringList& paths, const QString& fallback);
    // The paths of the compiled-in faces (regular, bold, italic, bold italic).
    static QStringList facePaths();
};

} // namespace lumora
