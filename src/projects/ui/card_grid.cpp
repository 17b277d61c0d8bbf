/*
 * Builds the parts that card views are made of and the page that holds them. A CardPage has a
 * header above a stack with two pages, a message and a scrolling grid, and showMessage() and
 * showCards() switch between them, each dropping the earlier cards first. Cards are created by the
 * caller under cardParent(), then handed to showCards(). placeCards() puts them into the grid, and
 * does so again on each resize, so the column count follows the page's width.
 */
#include "projects/ui/card_grid.h"

#include "kit/ui/elided_label.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "projects/script_loader.h"
#include "state/ui_store.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

ClickableCard::ClickableCard(std::function<void()> onClick, QWidget* parent)
    : QFrame(parent), m_onClick(std::move(onClick))
{
    setCursor(Qt::PointingHandCursor);
}

// Qt sends the release to the widget that took the press, even when the pointer has left it, so
// the rect() test lets a user cancel by dragging off the card. The callback comes last because it
// may replace the cards, this one included.
void ClickableCard::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onClick)
        m_onClick();
}

// At least one line is kept, so 0 counts as 1. The height is capped at once, for example 32 for
// two lines with a spacing of 16, but the text is cut only in resizeEvent(), when the width is
// known.
ClampedLabel::ClampedLabel(const QString& text, int lines, QWidget* parent)
    : QLabel(parent), m_full(text), m_lines(std::max(1, lines))
{
    setProperty("muted", true);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMaximumHeight(fontMetrics().lineSpacing() * m_lines);
    setText(m_full);
}

void ClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

// Breaks the whole text at the current width and, if there are too many lines, keeps the lines
// before the last allowed one and elides everything from there on. With two lines allowed and the
// second starting at character 40, the first 40 characters stay and the rest is cut to one line's
// width. It works from m_full, so a wider label gets its text back.
void ClampedLabel::refresh()
{
    const int w = width();
    if (w <= 0)
        return;
    QTextLayout layout(m_full, font());
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine(), which starts where this line ends.
        line.setLineWidth(w);
        lines.append(line);
    }
    layout.endLayout();
    QString shown = m_full;
    if (lines.size() > m_lines) {
        const int lastStart = lines[m_lines - 1].textStart();
        // simplified() turns line breaks in the rest into spaces, so that it is elided as a single
        // line.
        shown = m_full.left(lastStart) + fontMetrics().elidedText(m_full.mid(lastStart).simplified(), Qt::ElideRight, w);
    }
    setToolTip(shown == m_full ? QString() : m_full);
    // Setting a text asks for a new layout, so an unchanged one is left alone during a resize.
    if (text() != shown)
        setText(shown);
}

// An invalid colour stands for the muted text colour, which is how the shorter overload asks for
// it. The parent must not be null, as its pixel ratio decides the pixmap's resolution.
QLabel* iconLabel(const QString& name, int size, QWidget* parent, const QColor& color)
{
    auto* l = new QLabel(parent);
    l->setPixmap(icons::pixmap(name, size, color.isValid() ? color : Theme::instance().tokens().mutedText,
                               parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

QLabel* iconLabel(const QString& name, int size, QWidget* parent)
{
    return iconLabel(name, size, parent, QColor());
}

ClickableCard* scriptCard(const QString& scriptId, const QString& title, const QString& detail,
                          std::function<void()> onClick, QWidget* parent)
{
    auto* card = new ClickableCard(std::move(onClick), parent);
    card->setObjectName(QStringLiteral("scriptCard"));
    card->setProperty("card", true);
    card->setProperty("scriptId", scriptId);
    card->setMinimumHeight(72);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("description"), 24, card), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = new ElidedLabel(title, card);
    name->setObjectName(QStringLiteral("cardTitle"));
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    text->addWidget(name);
    if (!detail.isEmpty()) {
        auto* line = new QLabel(detail, card);
        line->setObjectName(QStringLiteral("cardScenes"));
        line->setProperty("muted", true);
        text->addWidget(line);
    }
    text->addStretch(1);
    // The text column takes all the spare width, so buttons that callers add afterwards end up at
    // the right edge.
    row->addLayout(text, 1);
    return card;
}

// The callback keeps a reference to ui, which must therefore outlive the loading. A failed load
// leaves the current view as it is.
void openScriptAndShow(ScriptLoader& loader, UIStore& ui, const QString& scriptId)
{
    loader.openScript(scriptId, [&ui](const ScriptLoadResult& result) {
        if (result.success)
            ui.navigateToScript();
    });
}

// The column count is the whole number of minWidth in width, held between 1 and 4: 700 with 220
// gives 3, 200 gives 1 and 1200 gives 4. With 3 columns, card 4 (counting from 0) lands in row 1,
// column 1. Gaps are not counted, and minWidth must not be 0.
int placeCards(QGridLayout* grid, const std::vector<QWidget*>& cards, int width, int minWidth)
{
    const int columns = std::clamp(std::max(1, width) / minWidth, 1, 4);
    for (int i = 0; i < int(cards.size()); ++i) {
        // Cards already in the grid are placed again on a resize, so the old cell is given up
        // first.
        grid->removeWidget(cards[size_t(i)]);
        grid->addWidget(cards[size_t(i)], i / columns, i % columns);
    }
    // The grid remembers stretch factors, so columns no longer used are set back to 0, or they
    // would keep their share of the width.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, c < columns ? 1 : 0);
    return columns;
}

CardPage::CardPage(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 12);
    outer->setSpacing(4);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    m_headerIcon = new QLabel(m_header);
    header->addWidget(m_headerIcon);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("viewerTitle"));
    m_title->setProperty("heading", true);
    header->addWidget(m_title);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setObjectName(QStringLiteral("viewerSubtitle"));
    header->addWidget(m_subtitle);
    m_count = new QLabel(m_header);
    m_count->setObjectName(QStringLiteral("viewerCount"));
    m_count->setProperty("muted", true);
    header->addWidget(m_count);
    header->addStretch(1);
    outer->addWidget(m_header);

    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack, 1);

    m_message = new QWidget(m_stack);
    m_message->setObjectName(QStringLiteral("viewerMessage"));
    auto* mv = new QVBoxLayout(m_message);
    mv->addStretch(1);
    m_messageIcon = new QLabel(m_message);
    mv->addWidget(m_messageIcon, 0, Qt::AlignHCenter);
    m_messageTitle = new QLabel(m_message);
    m_messageTitle->setObjectName(QStringLiteral("messageTitle"));
    m_messageTitle->setProperty("heading", true);
    m_messageTitle->setAlignment(Qt::AlignCenter);
    mv->addWidget(m_messageTitle);
    m_messageText = new QLabel(m_message);
    m_messageText->setObjectName(QStringLiteral("messageText"));
    m_messageText->setProperty("muted", true);
    m_messageText->setWordWrap(true);
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setMaximumWidth(380);
    mv->addWidget(m_messageText, 0, Qt::AlignHCenter);
    mv->addStretch(2);
    // The message must be added first: showCards() selects the scrolling grid by its index, 1.
    m_stack->addWidget(m_message);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_gridHost = new QWidget;
    auto* hostLayout = new QVBoxLayout(m_gridHost);
    hostLayout->setContentsMargins(0, 8, 0, 0);
    m_grid = new QGridLayout;
    m_grid->setSpacing(12);
    hostLayout->addLayout(m_grid);
    hostLayout->addStretch(1);
    scroll->setWidget(m_gridHost);
    m_stack->addWidget(scroll);
}

// Fills in the texts only; whether the header is seen is settled by showMessage() or showCards().
void CardPage::setHeader(const QString& icon, const QString& title, const QString& subtitle, const QString& count)
{
    icons::showOnLabel(m_headerIcon, icon, 22, &ThemeTokens::accent);
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_count->setText(count);
}

void CardPage::showMessage(const QString& icon, const QString& title, const QString& text, bool withHeader)
{
    clearCards();
    icons::showOnLabel(m_messageIcon, icon, 56, &ThemeTokens::mutedText);
    m_messageTitle->setText(title);
    m_messageText->setText(text);
    m_header->setVisible(withHeader);
    m_stack->setCurrentWidget(m_message);
}

// The vector must not hold cards from the previous call, since clearCards() schedules those for
// deletion.
void CardPage::showCards(std::vector<QWidget*> cards)
{
    clearCards();
    m_cards = std::move(cards);
    m_header->setVisible(true);
    m_stack->setCurrentIndex(1);
    layoutCards();
}

bool CardPage::showsMessage() const
{
    return m_stack->currentWidget() == m_message;
}

QString CardPage::messageTitle() const
{
    return showsMessage() ? m_messageTitle->text() : QString();
}

QString CardPage::messageText() const
{
    return showsMessage() ? m_messageText->text() : QString();
}

// isVisibleTo() asks whether the header would show with the page, so the answer is right even
// while the page itself is hidden.
QString CardPage::countText() const
{
    return m_header->isVisibleTo(this) ? m_count->text() : QString();
}

QString CardPage::subtitleText() const
{
    return m_subtitle->text();
}

void CardPage::clearCards()
{
    for (QWidget* card : m_cards) {
        // Deletion waits for the event loop, so the card is hidden now to free its place for the
        // new ones.
        card->hide();
        card->deleteLater(); // a card's own button may be what asked for this
    }
    m_cards.clear();
}

// The 48 is the outer layout's left and right margins, 24 each: a page 748 wide leaves 700, which
// gives 3 columns.
void CardPage::layoutCards()
{
    // The page's own width: the grid's host is laid out only after the cards are placed.
    m_columns = placeCards(m_grid, m_cards, width() - 48);
}

void CardPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int before = m_columns;
    layoutCards();
    // Another column count means another number of rows, so the scroll area has to ask for the
    // height again.
    if (before != m_columns)
        m_gridHost->updateGeometry();
}

} // namespace lumora
