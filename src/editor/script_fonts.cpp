/*
 * Registers the compiled-in faces with Qt's font database on first use and builds script fonts
 * from the resulting family name. scriptFont() asks family(), which runs registerFaces() over
 * facePaths() once and keeps the answer until the program ends.
 */
#include "editor/script_fonts.h"

#include "common/log.h"

#include <QFontDatabase>

namespace lumora {

QStringList ScriptFonts::facePaths()
{
    return {QStringLiteral(":/fonts/JetBrainsMono-Regular.ttf"), QStringLiteral(":/fonts/JetBrainsMono-Bold.ttf"),
            QStringLiteral(":/fonts/JetBrainsMono-Italic.ttf"), QStringLiteral(":/fonts/JetBrainsMono-BoldItalic.ttf")};
}

QString ScriptFonts::registerFaces(const QStringList& paths, const QString& fallback)
{
    QString family;
    for (const QString& path : paths) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            log::warn(QStringLiteral("Fonts"), QStringLiteral("Could not register ") + path);
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // The first face that loads and reports a family names the result; later ones are still
        // registered, so bold and italic exist under that name.
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
    }
    return family.isEmpty() ? fallback : family;
}

QString ScriptFonts::family()
{
    // Initialised on the first call rather than at program start, because QFontDatabase needs the
    // application object.
    static const QString registered =
        registerFaces(facePaths(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    return registered;
}

QFont ScriptFonts::scriptFont(int pixelSize)
{
    QFont font(family());
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    // The face's programming ligatures have no place in a screenplay.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace lumora
