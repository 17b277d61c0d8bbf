#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace lumora {

// Keeps a widget above the first line of a scrolling text view, inside its scroll area: it spans the
// text column and scrolls with the text. The view reserves the widget's height above its first block
// through `reserve`, which is called whenever that height changes.
class EditorHeaderSlot : public QObject {
    Q_OBJECT
public:
    // area and header must outlive the slot; header becomes a child of area's viewport.
    EditorHeaderSlot(QAbstractScrollArea* area, QWidget* header, std::function<QRectF()> column,
                     std::function<void(int)> reserve);

    void place();
    int reservedHeight() const { return m_height; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* m_area;
    // Compared by address only: the filter also sees the events of the area's own teardown, when the
    // area is no longer a scroll area and must not be asked for anything.
    QWidget* m_viewport;
    QPointer<QWidget> m_header;
    std::function<QRectF()> m_column;
    std::function<void(int)> m_reserve;
    int m_height = -1;
};

} // namespace lumora
