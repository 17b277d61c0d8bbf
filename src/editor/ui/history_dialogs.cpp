#include "editor/ui/history_dialogs.h"

#include "kit/i18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

QVBoxLayout* dialogFrame(QDialog* dialog, const QString& title, const QString& description)
{
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    auto* heading = new QLabel(title, dialog);
    heading->setProperty("heading", true);
    auto* text = new QLabel(description, dialog);
    text->setWordWrap(true);
    text->setProperty("muted", true);
    layout->addWidget(heading);
    layout->addWidget(text);
    return layout;
}

QHBoxLayout* buttonRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(row);
    return row;
}

QString cancelText()
{
    return i18n::text(QStringLiteral("historyPanel"), QStringLiteral("actions.cancel"));
}

} // namespace

ConfirmDialog::ConfirmDialog(const QString& title, const QString& description, const QString& actionText,
                             bool destructive, QWidget* parent)
    : QDialog(parent)
{
    QHBoxLayout* row = buttonRow(dialogFrame(this, title, description));
    m_cancel = new QPushButton(cancelText(), this);
    m_action = new QPushButton(actionText, this);
    m_action->setProperty("variant", destructive ? "destructive" : "primary");
    // Enter must never be what destroys something: a destructive question defaults to Cancel.
    (destructive ? m_cancel : m_action)->setDefault(true);
    row->addWidget(m_cancel);
    row->addWidget(m_action);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, &QDialog::accept);
}

NameDialog::NameDialog(const QString& title, const QString& description, const QString& placeholder,
                       const QString& actionText, bool requireName, QWidget* parent)
    : QDialog(parent), m_actionText(actionText), m_requireName(requireName)
{
    QVBoxLayout* layout = dialogFrame(this, title, description);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(placeholder);
    layout->addWidget(m_field);
    QHBoxLayout* row = buttonRow(layout);
    auto* cancel = new QPushButton(cancelText(), this);
    m_action = new QPushButton(actionText, this);
    m_action->setProperty("variant", "primary");
    row->addWidget(cancel);
    row->addWidget(m_action);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    const auto submit = [this] {
        if (m_action->isEnabled())
            Q_EMIT submitted(name());
    };
    connect(m_action, &QPushButton::clicked, this, submit);
    connect(m_field, &QLineEdit::returnPressed, this, submit);
    connect(m_field, &QLineEdit::textChanged, this, &NameDialog::updateAction);
    updateAction();
}

QString NameDialog::name() const
{
    return m_field->text().trimmed();
}

void NameDialog::setBusy(bool busy, const QString& busyText)
{
    m_busy = busy;
    m_action->setText(busy ? busyText : m_actionText);
    updateAction();
}

void NameDialog::updateAction()
{
    m_action->setEnabled(!m_busy && (!m_requireName || !name().isEmpty()));
}

} // namespace lumora
