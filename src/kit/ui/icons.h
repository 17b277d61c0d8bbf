#pragma once

#include "kit/ui/theme.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QLabel;

namespace lumora::icons {

// Interface icons are glyphs of the Material Icons face compiled into the program. Names are the
// face's ligature names ("format_bold", "chevron_right"); only the names in the table are known.

// The family of the loaded face (loads it on first use); empty if it could not be loaded.
QString fontFamily();
// The glyph of a name, 0 when the name is not in the table.
char32_t codepoint(const QString& name);
// Every name in the table, sorted.
QStringList names();

// An icon of the glyph at any size. With no colour it follows the theme at paint time: the theme's
// text colour, its muted text colour when disabled, so widgets need not re-set icons when the theme
// changes. An unknown name gives a null icon and a warning.
QIcon icon(const QString& name, const QColor& color = {});
// The glyph drawn once, size × size logical pixels, for places that want a pixmap (labels, badges).
QPixmap pixmap(const QString& name, int size, const QColor& color = {}, qreal devicePixelRatio = 1.0);

// Puts the glyph on the label in one of the theme's colours and draws it again whenever the theme
// changes, so a label made in one theme never keeps the other's colour. Calling it again replaces
// the glyph.
void showOnLabel(QLabel* label, const QString& name, int size, QColor ThemeTokens::*colour = &ThemeTokens::text,
                 qreal opacity = 1.0);

// Lumora's own icon for the window and the task bar, at every size compiled in (16 to 512 pixels).
QIcon applicationIcon();
// The sizes applicationIcon() holds, smallest first.
QList<int> applicationIconSizes();

} // namespace lumora::icons
