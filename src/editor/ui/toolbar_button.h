#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

namespace lumora {

class ShortcutsStore;

// The ghost icon buttons of the editor's toolbars: no frame, no keyboard focus (a click must leave
// the caret in the script), an icon of the interface icon set.
class ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    ToolbarButton(const QString& objectName, const QString& iconName, QWidget* parent = nullptr);

    // The icon in a fixed colour (invalid: follows the theme's text colour).
    void setIconColor(const QColor& color);
    // Tooltip and accessible name; when the action has an enabled binding its shown combination
    // follows in parentheses ("Bold (Ctrl+B)"). An empty action id adds nothing.
    void setTip(const QString& text, const ShortcutsStore& shortcuts, const QString& actionId = {});

private:
    QString m_iconName;
};

} // namespace lumora
