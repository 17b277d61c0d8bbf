#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QApplication;

namespace lumora {

class LocalSettings;

enum class ThemeChoice { Light, Dark, System };
enum class ResolvedTheme { Light, Dark };

// The named colours every widget draws with; never literal colours in a widget.
struct ThemeTokens {
    QColor background, panel, panelAlt, border, text, mutedText, accent, accentText, destructive,
        hover, selection, skeleton, toastBackground, toastText;
    // Confirmations (success toasts, "saved" marks) and the ring around a focused field.
    QColor success, focusRing;
    // The background that marks a found text (search excerpts).
    QColor matchHighlight;
};

// The one owner of the look: Fusion, a light and a dark palette, the tokens and one stylesheet built
// from them. The choice lives in the local settings under "theme" ("light", "dark", "system"; missing
// means "system"); "system" follows the operating system's colour scheme live.
//
// Stylesheet hooks for widgets (dynamic properties, set before the widget is shown):
//   QPushButton[variant="primary" | "destructive" | "ghost" | "outline"]  (plain buttons are outline)
//   QToolButton                      ghost icon button; [variant="outline"] for a bordered one
//   QFrame[card="true"]              a rounded card on the panel colour
//   QWidget[panel="true"]            a sidebar / toolbar surface in the panel colour
//   QLabel[muted="true"]             secondary text; QLabel[heading="true"] a bold section title
//   QCheckBox[switch="true"]         an on/off switch instead of a check box
class Theme : public QObject {
    Q_OBJECT
public:
    static Theme& instance(); // the application's theme; created by apply()

    // Applies the choice to the application before the first window paints.
    static void apply(QApplication& app, ThemeChoice choice);
    // The faces that draw what the interface font and JetBrains Mono lack (Chinese, from
    // fonts-noto-cjk, in its simplified forms). apply() installs them; once is enough.
    static void installFontFallbacks(QApplication& app);

    ThemeChoice choice() const;
    ResolvedTheme resolved() const;
    const ThemeTokens& tokens() const;
    void setChoice(ThemeChoice choice);

    static ThemeChoice parseChoice(const QString& text); // unknown or empty → System
    static QString choiceText(ThemeChoice choice);

    // The persisted choice: LocalSettings key "theme".
    static ThemeChoice loadChoice(const LocalSettings& settings);
    static void saveChoice(LocalSettings& settings, ThemeChoice choice);

    static ThemeTokens tokensFor(ResolvedTheme theme);
    static QString styleSheetFor(const ThemeTokens& tokens);

    // The operating system's scheme as last reported; the watcher calls setSystemScheme when the desktop
    // switches, and the choice "System" follows it.
    ResolvedTheme systemScheme() const { return m_system; }
    // The desktop's own dialogs (file choosers) are drawn in the system's scheme, not in ours: where
    // the two differ, a dialog should be Qt's own so it is drawn in ours.
    bool systemDialogsMatch() const { return m_resolved == m_system; }
    void setSystemScheme(ResolvedTheme scheme);

Q_SIGNALS:
    void themeChanged(lumora::ResolvedTheme theme);

private:
    explicit Theme(QObject* parent = nullptr);
    void refresh(bool force);

    QApplication* m_app = nullptr;
    ThemeChoice m_choice = ThemeChoice::System;
    ResolvedTheme m_system = ResolvedTheme::Light;
    ResolvedTheme m_resolved = ResolvedTheme::Light;
    ThemeTokens m_tokens;
};

} // namespace lumora
