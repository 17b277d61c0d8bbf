#include "app/ui/key_dispatch_filter.h"

#include "editor/ui/script_editor.h"
#include "state/action_dispatch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace lumora {

namespace {

bool isKeyEvent(const QEvent* event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
}

// A press bound to an in-scope action is kept from the window's shortcut map, so that it arrives as a
// key press and runs exactly once, there.
bool claimShortcutOverride(ActionDispatcher& dispatcher, QKeyEvent* key)
{
    if (!dispatcher.actionFor(KeyPress::fromEvent(*key)))
        return false;
    key->accept();
    return true;
}

bool runPress(ActionDispatcher& dispatcher, QKeyEvent* key)
{
    if (!dispatcher.dispatch(KeyPress::fromEvent(*key)))
        return false;
    key->accept();
    return true;
}

} // namespace

bool isTextField(const QWidget* widget)
{
    if (!widget || qobject_cast<const ScriptEditor*>(widget))
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

GlobalKeyFilter::GlobalKeyFilter(ActionDispatcher& dispatcher, QWidget* window, QObject* parent)
    : QObject(parent), m_dispatcher(dispatcher), m_window(window)
{
    qApp->installEventFilter(this);
}

bool GlobalKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!isKeyEvent(event) || !m_window)
        return false;
    // Application filters see a key first at the native window and then again at every parent it
    // propagates to; only its delivery to the focus widget (the window itself when none) counts.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (widget != (focus ? focus : m_window.data()))
        return false;
    if (isTextField(widget))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride)
        return claimShortcutOverride(m_dispatcher, key);
    return runPress(m_dispatcher, key);
}

EditorKeyFilter::EditorKeyFilter(ActionDispatcher& dispatcher, QWidget* editor)
    : QObject(editor), m_dispatcher(dispatcher), m_editor(editor)
{
    editor->installEventFilter(this);
}

bool EditorKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor || !isKeyEvent(event))
        return false;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != m_editor && !m_editor->isAncestorOf(focus)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::ShortcutOverride)
        return claimShortcutOverride(m_dispatcher, key);
    return runPress(m_dispatcher, key);
}

} // namespace lumora
