/*
 * Lays a header widget over the viewport and moves it by hand, since a plain child would not
 * follow the text. Scrolling, a viewport resize and the header's own layout requests all lead to
 * place(), which takes the width from the column and derives the height from it.
 */
#include "editor/ui/editor_header_slot.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace lumora {

EditorHeaderSlot::EditorHeaderSlot(QAbstractScrollArea* area, QWidget* header, std::function<QRectF()> column,
                                   std::function<void(int)> reserve)
    : QObject(area),
      m_area(area),
      m_viewport(area->viewport()),
      m_header(header),
      m_column(std::move(column)),
      m_reserve(std::move(reserve))
{
    header->setParent(m_viewport);
    header->installEventFilter(this);
    m_viewport->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorHeaderSlot::place);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &EditorHeaderSlot::place);
    header->show();
    place();
}

void EditorHeaderSlot::place()
{
    if (!m_header)
        return;
    const QRectF column = m_column();
    const int width = int(column.width());
    const int height = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
    // Scrolled down by 40, the header sits at y -40 and so moves up with the text.
    m_header->setGeometry(int(column.left()) - m_area->horizontalScrollBar()->value(),
                          -m_area->verticalScrollBar()->value(), width, height);
    // m_height starts at -1, so the first pass reserves even a height of 0; later scrolling at an
    // unchanged height does not call m_reserve.
    if (height != m_height) {
        m_height = height;
        m_reserve(height);
    }
}

bool EditorHeaderSlot::eventFilter(QObject* watched, QEvent* event)
{
    const bool headerChanged = watched == m_header && event->type() == QEvent::LayoutRequest;
    const bool viewportResized = watched == m_viewport && event->type() == QEvent::Resize;
    if (headerChanged || viewportResized)
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace lumora
