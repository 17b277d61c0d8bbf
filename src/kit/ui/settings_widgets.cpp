/*
 * Builds the labels, cards and scrolling body that settings pages share, marking widgets with
 * dynamic properties that the theme's stylesheet matches. Labels and cards come in a fixed-text
 * form and a form that takes a function returning the text. The second form builds the first with
 * empty strings, then hands the function to the translated helpers. The layout that
 * scrollingPage() returns can be passed to card() as its page.
 */
#include "kit/ui/settings_widgets.h"

#include "kit/ui/translated.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumora::settings_widgets {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("heading", true);
    return label;
}

QLabel* pageTitle(const QString& text, QWidget* parent)
{
    QLabel* title = heading(text, parent);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    return title;
}

QLabel* muted(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("muted", true);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout* card(QVBoxLayout* page, QWidget* parent, const QString& objectName, const QString& title,
                  const QString& description)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty("card", true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    if (!title.isEmpty())
        column->addWidget(heading(title, frame));
    if (!description.isEmpty())
        column->addWidget(muted(description, frame));
    if (!title.isEmpty() || !description.isEmpty())
        column->addSpacing(4);
    page->addWidget(frame);
    return column;
}

QLabel* heading(Text text, QWidget* parent)
{
    QLabel* label = heading(QString(), parent);
    translated::text(label, std::move(text));
    return label;
}

QLabel* pageTitle(Text text, QWidget* parent)
{
    QLabel* label = pageTitle(QString(), parent);
    translated::text(label, std::move(text));
    return label;
}

QLabel* muted(Text text, QWidget* parent)
{
    QLabel* label = muted(QString(), parent);
    translated::text(label, std::move(text));
    return label;
}

QVBoxLayout* card(QVBoxLayout* page, QWidget* parent, const QString& objectName, Text title, Text description)
{
    // Whether a title or a description shows is the catalogue's, so the choice follows the text.
    QVBoxLayout* column = card(page, parent, objectName, QString(), QString());
    // card() returns only the layout; it was installed on the frame, so its parent widget is that
    // frame.
    QWidget* frame = column->parentWidget();
    // The qualified name is required, because the local variable already hides the function inside
    // its own initialiser.
    QLabel* heading = settings_widgets::heading(std::move(title), frame);
    QLabel* text = muted(std::move(description), frame);
    column->addWidget(heading);
    column->addWidget(text);
    column->addSpacing(4);
    // Both labels always exist here, since a text that is empty in one language may not be in the
    // next; an empty one is hidden instead of left out.
    translated::keep(frame, [heading, text] {
        heading->setVisible(!heading->text().isEmpty());
        text->setVisible(!text->text().isEmpty());
    });
    return column;
}

QVBoxLayout* scrollingPage(QWidget* owner)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    // The content follows the viewport's width, so word-wrapped labels wrap instead of running out
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(16);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return page;
}

} // namespace lumora::settings_widgets
