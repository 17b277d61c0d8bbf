#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QApplication;

namespace lumora {

enum class ThemeChoice { Light, Dark, System };
enum class ResolvedTheme { Light, Dark };

// The named colours every widget draws with; never literal colours in a widget.
struct ThemeTokens {
    QColor background, panel, panelAlt, border, text, mutedText, accent, accentText, destructive,
        hover, selection, skeleton, toastBackground, toastText;
};

// The one owner of the look: Fusion, a light and a dark palette, the tokens and one stylesheet built
// from them. The choice lives in the local settings under "theme" ("light", "dark", "system"; missing
// means "system"); "system" follows the operating system's colour scheme live.
class Theme : public QObject {
    Q_OBJECT
public:
    static Theme& instance(); // the application's theme; created by apply()

    // Applies the choice to the application before the first window paints.
    static void apply(QApplication& app, ThemeChoice choice);

    ThemeChoice choice() const;
    ResolvedTheme resolved() const;
    const ThemeTokens& tokens() const;
    void setChoice(ThemeChoice choice);

    static ThemeChoice parseChoice(const QString& text); // unknown or empty → System
    static QString choiceText(ThemeChoice choice);

Q_SIGNALS:
    void themeChanged(lumora::ResolvedTheme theme);
};

} // namespace lumora
