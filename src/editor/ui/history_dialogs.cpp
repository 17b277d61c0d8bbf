/*
 * Builds the two dialogs from a shared frame and button row, with texts held as functions that
 * translated::again words anew on a language change. ConfirmDialog closes itself and answers
 * through accepted or rejected. NameDialog closes itself only on Cancel: its action emits
 * submitted, and the receiver decides whether to accept the dialog, keep it open after a failure
 * or mark it busy meanwhile.
 */
#include "editor/ui/history_dialogs.h"

#include "kit/i18n.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

// Installs the layout on the dialog and returns it, so callers append their own widgets below the
// heading and description.
QVBoxLayout* dialogFrame(QDialog* dialog, translated::Text title, translated::Text description)
{
    dialog->setMinimumWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    auto* heading = new QLabel(dialog);
    heading->setProperty("heading", true);
    // One function sets both texts, which keeps the window title equal to the heading after a
    // language change.
    translated::keep(heading, [dialog, heading, title = std::move(title)] {
        heading->setText(title());
        dialog->setWindowTitle(heading->text());
    });
    auto* text = new QLabel(dialog);
    translated::text(text, std::move(description));
    text->setWordWrap(true);
    text->setProperty("muted", true);
    layout->addWidget(heading);
    layout->addWidget(text);
    return layout;
}

// The leading stretch pushes buttons added later to the right edge.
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

// Wraps a plain string so that it fits the function-based constructor; asking again returns the
// same string, whatever the language.
translated::Text fixed(const QString& text)
{
    return [text] { return text; };
}

} // namespace

ConfirmDialog::ConfirmDialog(const QString& title, const QString& description, const QString& actionText,
                             bool destructive, QWidget* parent)
    : ConfirmDialog(fixed(title), fixed(description), fixed(actionText), destructive, parent)
{
}

ConfirmDialog::ConfirmDialog(translated::Text title, translated::Text description, translated::Text actionText,
                             bool destructive, QWidget* parent)
    : QDialog(parent)
{
    QHBoxLayout* row = buttonRow(dialogFrame(this, std::move(title), std::move(description)));
    m_cancel = new QPushButton(this);
    translated::text(m_cancel, cancelText);
    m_action = new QPushButton(this);
    translated::text(m_action, std::move(actionText));
    m_action->setProperty("variant", destructive ? "destructive" : "primary");
    // Enter must never be what destroys something: a destructive question defaults to Cancel.
    (destructive ? m_cancel : m_action)->setDefault(true);
    row->addWidget(m_cancel);
    row->addWidget(m_action);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_action, &QPushButton::clicked, this, &QDialog::accept);
}

void ConfirmDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        translated::again(this);
}

// The action's text is kept in m_actionText and not registered with translated, because setBusy
// has to swap it for another.
NameDialog::NameDialog(translated::Text title, translated::Text description, translated::Text placeholder,
                       translated::Text actionText, bool requireName, QWidget* parent)
    : QDialog(parent), m_actionText(std::move(actionText)), m_requireName(requireName)
{
    QVBoxLayout* layout = dialogFrame(this, std::move(title), std::move(description));
    m_field = new QLineEdit(this);
    translated::placeholder(m_field, std::move(placeholder));
    layout->addWidget(m_field);
    QHBoxLayout* row = buttonRow(layout);
    auto* cancel = new QPushButton(this);
    translated::text(cancel, cancelText);
    m_action = new QPushButton(this);
    m_action->setProperty("variant", "primary");
    row->addWidget(cancel);
    row->addWidget(m_action);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // returnPressed reaches this without going through the button, so the enabled check is what
    // stops a submit while busy or without a required name.
    const auto submit = [this] {
        if (m_action->isEnabled())
            Q_EMIT submitted(name());
    };
    connect(m_action, &QPushButton::clicked, this, submit);
    connect(m_field, &QLineEdit::returnPressed, this, submit);
    connect(m_field, &QLineEdit::textChanged, this, &NameDialog::updateAction);
    // textChanged has not fired yet for the empty field, so the first state is set by hand.
    updateAction();
    retranslate();
}

void NameDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void NameDialog::retranslate()
{
    translated::again(this);
    // The busy text is a plain string and stays as given; only the normal text is worded again.
    m_action->setText(m_busy ? m_busyText : m_actionText());
}

// Spaces alone count as no name: "  Draft 2 " gives "Draft 2", "   " gives an empty string.
QString NameDialog::name() const
{
    return m_field->text().trimmed();
}

// Only the action button is blocked; the field and Cancel stay usable.
void NameDialog::setBusy(bool busy, const QString& busyText)
{
    m_busy = busy;
    m_busyText = busyText;
    m_action->setText(busy ? busyText : m_actionText());
    updateAction();
}

void NameDialog::updateAction()
{
    m_action->setEnabled(!m_busy && (!m_requireName || !name().isEmpty()));
}

} // namespace lumora
