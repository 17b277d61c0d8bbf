/*
 * Builds a page with a centred heading over a muted, wrapping text, and passes itself to
 * translated::again on each LanguageChange event so that the wording follows the language.
 */
#include "app/ui/empty_view.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace lumora {

EmptyView::EmptyView(translated::Text title, translated::Text text, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto* heading = new QLabel(this);
    heading->setObjectName(QStringLiteral("emptyViewTitle"));
    heading->setProperty("heading", true);
    heading->setAlignment(Qt::AlignCenter);
    translated::text(heading, std::move(title));
    auto* body = new QLabel(this);
    body->setProperty("muted", true);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    translated::text(body, std::move(text));
    // This stretch and the equal one after the body share the spare height, which keeps the two
    // labels vertically centred at whatever size the page gets.
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addStretch();
}

void EmptyView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void EmptyView::retranslate()
{
    translated::again(this);
}

} // namespace lumora
