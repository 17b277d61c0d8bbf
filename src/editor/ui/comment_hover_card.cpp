/*
 * Fills a fixed-width card with one note and signals when the pointer enters or leaves it, so that
 * the owner can hold it open meanwhile.
 */
#include "editor/ui/comment_hover_card.h"

#include "editor/ui/comment_author_header.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumora {

CommentHoverCard::CommentHoverCard(QWidget* parent)
    : QFrame(parent), m_header(new CommentAuthorHeader(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("commentHoverCard"));
    setProperty("card", true);
    setFixedWidth(Width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    m_text->setObjectName(QStringLiteral("commentText"));
    // Markup typed into a note is shown as it was written.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_header);
    column->addWidget(m_text);
    hide();
}

void CommentHoverCard::showNote(const Record& note, qint64 nowMs)
{
    m_noteId = recordId(note);
    m_header->showNote(note, nowMs);
    m_text->setText(stringField(note, "content"));
    // The width is fixed, so this settles the height for the new text; CommentLayer::showCard
    // reads that height next to choose between above and below the run.
    adjustSize();
}

void CommentHoverCard::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    Q_EMIT hoveredChanged(true);
}

void CommentHoverCard::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    Q_EMIT hoveredChanged(false);
}

} // namespace lumora
