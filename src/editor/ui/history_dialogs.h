#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

// The history panel's dialogs. They open window-modal without blocking (QDialog::open), so the panel
// keeps running and a test can fill and press them like a writer would.

// A question with Cancel and one action button ("Restore", or a destructive "Delete").
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& description, const QString& actionText, bool destructive,
                  QWidget* parent);
    QPushButton* actionButton() const { return m_action; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPushButton* m_action;
    QPushButton* m_cancel;
};

// A name field with Cancel and one action button; Enter presses the action. With requireName the action
// is disabled while the trimmed name is empty.
class NameDialog : public QDialog {
    Q_OBJECT
public:
    NameDialog(const QString& title, const QString& description, const QString& placeholder,
               const QString& actionText, bool requireName, QWidget* parent);
    QLineEdit* field() const { return m_field; }
    QPushButton* actionButton() const { return m_action; }
    QString name() const;
    // The action button's text while the work runs ("Creating..."), back to its own text after.
    void setBusy(bool busy, const QString& busyText = {});

Q_SIGNALS:
    void submitted(const QString& trimmedName);

private:
    void updateAction();

    QLineEdit* m_field;
    QPushButton* m_action;
    QString m_actionText;
    bool m_requireName;
    bool m_busy = false;
};

} // namespace lumora
