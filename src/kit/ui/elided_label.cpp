/*
 * Keeps the whole text in m_full and gives QLabel only a version cut to the current width, made
 * again on each new text and resize.
 */
#include "kit/ui/elided_label.h"

namespace lumora {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    // Ignored lets a layout narrow the label below its hint, down to the minimum set next.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(20);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    refresh();
}

QSize ElidedLabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    const QMargins m = contentsMargins();
    // Measured from m_full, since QLabel knows only the cut text.
    hint.setWidth(fontMetrics().horizontalAdvance(m_full) + m.left() + m.right() + 2 * margin());
    return hint;
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()));
    setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}

} // namespace lumora
