/*
 * Sets up a flat, icon-only tool button whose icon can be recoloured and whose tooltip joins a
 * text with the action's shortcut.
 */
#include "editor/ui/toolbar_button.h"

#include "kit/ui/icons.h"
#include "state/shortcuts_store.h"

namespace lumora {

ToolbarButton::ToolbarButton(const QString& objectName, const QString& iconName, QWidget* parent)
    : QToolButton(parent), m_iconName(iconName)
{
    setObjectName(objectName);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(18, 18));
    setIcon(icons::icon(iconName));
}

void ToolbarButton::setIconColor(const QColor& color)
{
    setIcon(icons::icon(m_iconName, color));
}

// The shortcut is read once, so after a rebinding the tip shows the old keys until this is called
// again. The accessible name leaves the keys out.
void ToolbarButton::setTip(const QString& text, const ShortcutsStore& shortcuts, const QString& actionId)
{
    QString tip = text;
    if (!actionId.isEmpty() && shortcuts.getShortcut(actionId).enabled) {
        const QString keys = shortcuts.displayShortcut(actionId);
        if (!keys.isEmpty())
            tip += QStringLiteral(" (") + keys + QLatin1Char(')');
    }
    setToolTip(tip);
    setAccessibleName(text);
}

} // namespace lumora
