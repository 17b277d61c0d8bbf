#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace lumora {

class Notifier;
class ProjectsStore;
class UIStore;

// The window-level dialogs driven by the interface state: New Project, New Script and Rename open when
// their flag is set and clear it when they close. Until the project tree brings its own dialogs these
// ask for one name and call the projects store; a refused change is reported as an error toast and
// the dialog stays open with what was typed. The stores outlive this object.
class WindowDialogs : public QObject {
    Q_OBJECT
public:
    struct Stores {
        UIStore& ui;
        ProjectsStore& projects;
        Notifier& notifier;
        std::function<QString()> userId;
    };

    WindowDialogs(Stores stores, QWidget* window);

    // The dialog on screen, or null.
    QDialog* openDialog() const { return m_dialog; }
    QLineEdit* nameField() const { return m_field; }

private:
    void sync();
    void open(const QString& titleKey, const QString& initial, std::function<void(const QString&)> apply,
              std::function<void()> close);

    Stores m_stores;
    QWidget* m_window;
    QPointer<QDialog> m_dialog;
    QPointer<QLineEdit> m_field;
    int m_kind = 0; // which flag the open dialog belongs to: 1 project, 2 script, 3 rename
};

} // namespace lumora
