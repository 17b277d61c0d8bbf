#pragma once

#include "kit/ui/translated.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

// The history panel's dialogs. They open window-modal without blocking (QDialog::open), so the panel
// keeps running and a test can fill and press them like a writer would. Texts given as functions are
// worded again when the language changes while the dialog is open; plain texts stay as given.

// A question with Cancel and one action button ("Restore", or a destructive "Delete").
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(translated::Text title, translated::Text description, translated::Text actionText, bool destructive,
                  QWidget* parent);
    ConfirmDialog(const QString& title, const QString& description, const QString& actionText, bool destructive,
                  QWidget* parent);
    QPushButton* actionButton() const { return m_action; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QPushButton* m_action;
    QPushButton* m_cancel;
};

// A name field with Cancel and one action button; Enter presses the action. With requireName the action
// is disabled while the trimmed name is empty.
class NameDialog : public QDialog {
    Q_OBJECT
public:
    NameDialog(translated::Text title, translated::Text description, translated::Text placeholder,
               translated::Text actionText, bool requireName, QWidget* parent);
    QLineEdit* field() const { return m_field; }
    QPushButton* actionButton() const { return m_action; }
    QString name() const;
    // The action button's text while the work runs ("Creating..."), back to its own text after.
    void setBusy(bool busy, const QString& busyText = {});

Q_SIGNALS:
    void submitted(const QString& trimmedName);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void updateAction();

    QLineEdit* m_field;
    QPushButton* m_action;
    translated::Text m_actionText;
    QString m_busyText;
    bool m_requireName;
    bool m_busy = false;
};

} // namespace lumora
