/*
 * Builds a modal question with three buttons and turns every way of closing it into one chosen()
 * signal. A button emits its own choice and then accepts the dialog; a rejection emits KeepTrying
 * instead. The texts are handed over as functions rather than finished strings, so a language
 * change can run them again through retranslate().
 */
#include "app/ui/unsaved_quit_dialog.h"

#include "kit/i18n.h"
#include "kit/ui/translated.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

namespace {
QString quitText(const QString& key)
{
    return i18n::text(QStringLiteral("frame.unsavedQuit"), key);
}

// The key is captured by value because the returned function runs again long after the caller's
// string is gone.
translated::Text quitKey(const QString& key)
{
    return [key] { return quitText(key); };
}
} // namespace

UnsavedQuitDialog::UnsavedQuitDialog(const QString& reason, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("unsavedQuitDialog"));
    translated::keep(this, [this] { setWindowTitle(quitText(QStringLiteral("title"))); });
    setModal(true);
    setFixedWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* title = new QLabel(this);
    translated::text(title, quitKey(QStringLiteral("title")));
    title->setProperty("heading", true);
    layout->addWidget(title);
    auto* text = new QLabel(this);
    // Holds its own copy of the reason, which is put into the sentence anew at each lookup.
    translated::text(text, [reason] {
        return i18n::text(QStringLiteral("frame.unsavedQuit"), QStringLiteral("text"), {{QStringLiteral("reason"), reason}});
    });
    text->setObjectName(QStringLiteral("unsavedQuitText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    m_quit = new QPushButton(this);
    translated::text(m_quit, quitKey(QStringLiteral("quit")));
    m_quit->setProperty("variant", QStringLiteral("destructive"));
    m_keepTrying = new QPushButton(this);
    translated::text(m_keepTrying, quitKey(QStringLiteral("keepTrying")));
    m_export = new QPushButton(this);
    translated::text(m_export, quitKey(QStringLiteral("export")));
    m_export->setProperty("variant", QStringLiteral("primary"));
    // Enter exports unless another button has the focus, so a reflex key press does not discard
    // the changes.
    m_export->setDefault(true);
    buttons->addWidget(m_quit);
    buttons->addStretch();
    buttons->addWidget(m_keepTrying);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);
    for (const auto& [b, choice] : {std::pair{m_export, Choice::Export}, std::pair{m_keepTrying, Choice::KeepTrying},
                                    std::pair{m_quit, Choice::Quit}}) {
        connect(b, &QPushButton::clicked, this, [this, choice = choice] {
            // Emitted before accept(), so directly connected slots run while the dialog is still
            // open.
            Q_EMIT chosen(choice);
            accept();
        });
    }
    // Escape and the window's close button both end in reject(). accept() does not emit rejected,
    // so a button press is not followed by a second answer.
    connect(this, &QDialog::rejected, this, [this] { Q_EMIT chosen(Choice::KeepTrying); });
}

QPushButton* UnsavedQuitDialog::button(Choice choice) const
{
    switch (choice) {
    case Choice::Export: return m_export;
    case Choice::KeepTrying: return m_keepTrying;
    case Choice::Quit: return m_quit;
    }
    // Reached only by a value outside the enum.
    return nullptr;
}

void UnsavedQuitDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void UnsavedQuitDialog::retranslate()
{
    translated::again(this);
}

} // namespace lumora
