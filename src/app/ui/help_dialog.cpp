/*
 * Fills a modal dialog from top to bottom with a title, the about text, a rule and the version
 * line; the wording comes from two static functions that need no dialog instance.
 */
#include "app/ui/help_dialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace lumora {

HelpDialog::HelpDialog(QWidget* parent, const QString& version) : QDialog(parent)
{
    setObjectName(QStringLiteral("helpDialog"));
    setWindowTitle(QStringLiteral("Help"));
    setModal(true);
    // With 24 pixels of margin on each side, 392 of the 440 remain for the wrapped text.
    setFixedWidth(440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Help"), this);
    title->setProperty("heading", true);
    layout->addWidget(title);

    auto* about = new QLabel(aboutText(), this);
    about->setObjectName(QStringLiteral("helpText"));
    about->setWordWrap(true);
    about->setProperty("muted", true);
    layout->addWidget(about);

    auto* rule = new QFrame(this);
    rule->setProperty("rule", true);
    rule->setFrameShape(QFrame::NoFrame);
    layout->addWidget(rule);

    // An empty argument falls back to the application version, which is read only here, so it must
    // be set before the dialog is constructed. An argument of "2.1" gives "Version 2.1".
    auto* versionLabel =
        new QLabel(versionText(version.isEmpty() ? QCoreApplication::applicationVersion() : version), this);
    versionLabel->setObjectName(QStringLiteral("helpVersion"));
    versionLabel->setProperty("muted", true);
    versionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(versionLabel);
}

QString HelpDialog::aboutText()
{
    return QStringLiteral("Lumora is a professional screenwriting application. It automatically formats your "
                          "screenplay to industry standards so you can focus on what you do best — writing.");
}

QString HelpDialog::versionText(const QString& version)
{
    return QStringLiteral("Version ") + version;
}

} // namespace lumora
