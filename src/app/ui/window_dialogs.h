#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <functional>

class QDialogButtonBox;
class QWidget;

namespace lumora {

class Notifier;
class ProjectsStore;
class UIStore;

// The window-level dialogs driven by the interface state: New Project, New Script and Rename open when
// their flag is set and clear it when they close. Each sends the trimmed text to the projects store; a
// refused change is logged, reported as an error toast, and leaves the dialog open with what was typed.
// The stores outlive this object.
class WindowDialogs : public QObject {
    Q_OBJECT
public:
    struct Stores {
        UIStore& ui;
        ProjectsStore& projects;
        Notifier& notifier;
        std::function<QString()> userId; // empty: nobody is signed in
        // Whether the current user is the installation's guest, whose work stays on this computer. Null
        // counts every user as the guest, the only kind of user there is without an account service.
        std::function<bool()> isGuest = {};
    };

    WindowDialogs(Stores stores, QWidget* window);

    // The dialog on screen, or null.
    QDialog* openDialog() const { return m_dialog; }
    // Its text field (null in the New Script dialog without projects).
    QLineEdit* nameField() const { return m_field; }
    // The New Script dialog's project picker (null elsewhere); each entry holds the project id as data.
    QComboBox* projectPicker() const { return m_picker; }
    // The button that saves or creates.
    QPushButton* confirmButton() const { return m_confirm; }

private:
    void sync();
    void retranslate();
    void openNewProject();
    void openNewScript();
    void openRename();
    bool isGuest() const;
    // A dialog with its title as a heading and a description (empty: none), closing by any way clearing
    // the flag through close() unless another dialog already took its place.
    QDialog* makeDialog(const QString& name, const QString& title, const QString& description,
                        std::function<void()> close);
    // Runs the change with the button reading busyText (when given) and disabled; on success the dialog
    // closes, on a failure it stays as it was.
    void submit(const QString& busyText, const QString& errorPrefix, const std::function<void()>& change);
    // The confirm button (m_confirm) and Cancel, which closes the dialog.
    void addButtons(QDialogButtonBox* buttons, const QString& confirmText);
    // Enter in the field submits; the confirm button follows the field's text.
    void wireField(const std::function<void()>& submitNow);
    void showDialog();
    void refreshConfirm();

    Stores m_stores;
    QWidget* m_window;
    QPointer<QDialog> m_dialog;
    QPointer<QLineEdit> m_field;
    QPointer<QComboBox> m_picker;
    QPointer<QPushButton> m_confirm;
    bool m_busy = false;
    int m_kind = 0; // which flag the open dialog belongs to: 1 project, 2 script, 3 rename
};

} // namespace lumora
