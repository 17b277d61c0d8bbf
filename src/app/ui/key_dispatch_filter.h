#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

namespace lumora {

class ActionDispatcher;

// Whether keys typed into this widget belong to a text field (line edits, text edits, spin boxes,
// editable combo boxes), which the global actions leave alone. The script editor is a text edit too,
// but it is not a text field in that sense.
bool isTextField(const QWidget* widget);

// Runs the global actions for one window before anything else sees the key: installed on the
// application (a filter on the window alone would only see keys its children ignore), it takes the
// presses whose receiver lives in that window and whose focus is not in a text field. An executed
// action consumes the press; otherwise it goes on as usual. The dispatcher outlives the filter.
class GlobalKeyFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed when destroyed (parent it to the window).
    GlobalKeyFilter(ActionDispatcher& dispatcher, QWidget* window, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ActionDispatcher& m_dispatcher;
    QPointer<QWidget> m_window;
};

// Runs the editor actions while keyboard focus is inside the script editor, before the editor's own
// key handling. Installed on the editor widget; executed actions consume the press.
class EditorKeyFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the editor and is owned by it. The dispatcher outlives the editor.
    EditorKeyFilter(ActionDispatcher& dispatcher, QWidget* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ActionDispatcher& m_dispatcher;
    QWidget* m_editor;
};

} // namespace lumora
