/*
 * Shows the options of a CharacterAutocomplete in a list by the caret and reports the mouse back
 * to it: hovering highlights a row, clicking accepts it. The autocomplete holds the state; its
 * changed signal runs rebuild, which fills the list, selects the highlighted row and calls
 * reposition. Scrolling the editor runs reposition alone.
 */
#include "editor/ui/typeahead_menu.h"

#include "editor/character_autocomplete.h"
#include "editor/ui/script_editor.h"

#include <QScrollBar>
#include <QTextCursor>

namespace lumora {

TypeaheadMenu::TypeaheadMenu(ScriptEditor* editor) : QListWidget(editor), m_editor(editor)
{
    setObjectName(QStringLiteral("TypeaheadMenu"));
    setAccessibleName(QStringLiteral("Typeahead menu"));
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, itemEntered would come only while a mouse button is held down.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    hide();
    connect(this, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) {
        if (m_autocomplete)
            m_autocomplete->highlight(row(item));
    });
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (m_autocomplete)
            m_autocomplete->accept(row(item));
    });
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, &TypeaheadMenu::reposition);
    connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TypeaheadMenu::reposition);
}

void TypeaheadMenu::setAutocomplete(CharacterAutocomplete* autocomplete)
{
    // Otherwise the former autocomplete would go on triggering rebuild.
    disconnect(m_connection);
    m_autocomplete = autocomplete;
    if (autocomplete)
        m_connection = connect(autocomplete, &CharacterAutocomplete::changed, this, &TypeaheadMenu::rebuild);
    rebuild();
}

void TypeaheadMenu::rebuild()
{
    if (!m_autocomplete || !m_autocomplete->isShowing()) {
        hide();
        clear();
        return;
    }
    const QStringList& options = m_autocomplete->options();
    // When only the highlight has moved, the items stay and the list keeps its scroll position.
    bool same = count() == options.size();
    for (int i = 0; same && i < count(); ++i)
        same = item(i)->text() == options.at(i);
    if (!same) {
        clear();
        addItems(options);
    }
    setCurrentRow(m_autocomplete->highlighted());
    if (QListWidgetItem* current = currentItem())
        scrollToItem(current);
    reposition();
    show();
    raise();
}

// Prefers the place below the query and goes above only if the menu fits there. In an editor area
// of rows 0 to 299, a query on rows 250 to 269 with a menu 200 high would end at 472; above it
// there is room, so the menu takes rows 47 to 246. If neither side fits, it stays below. The left
// edge is checked last and wins for a menu wider than the area.
QRect TypeaheadMenu::placement(const QRect& queryRect, const QSize& menu, const QRect& editorArea)
{
    QRect r(QPoint(queryRect.left(), queryRect.bottom() + 1 + Gap), menu);
    if (r.right() > editorArea.right())
        r.moveRight(editorArea.right());
    if (r.left() < editorArea.left())
        r.moveLeft(editorArea.left());
    const bool roomAbove = queryRect.top() - Gap - menu.height() >= editorArea.top();
    if (r.bottom() > editorArea.bottom() && roomAbove)
        r.moveBottom(queryRect.top() - Gap - 1);
    return r;
}

void TypeaheadMenu::reposition()
{
    if (!m_autocomplete || !m_autocomplete->isShowing())
        return;
    QTextCursor start(m_editor->document());
    start.setPosition(m_autocomplete->queryStart());
    const QRect startRect = m_editor->cursorRect(start);
    const QRect caretRect = m_editor->cursorRect();
    // The query runs from the cue's start to the caret, on the caret's line.
    const QRect query(QPoint(startRect.left(), caretRect.top()), QPoint(caretRect.right(), caretRect.bottom()));
    // cursorRect answers in viewport coordinates, while the menu is a child of the editor itself.
    const QPoint offset = m_editor->viewport()->geometry().topLeft();
    // The fallback covers a list without rows, for which the size hint is negative.
    const int rowHeight = sizeHintForRow(0) > 0 ? sizeHintForRow(0) : fontMetrics().height() + 4;
    const int height = std::min(MaxHeight, rowHeight * count() + 2 * frameWidth());
    int width = MinWidth;
    for (int i = 0; i < count(); ++i)
        width = std::max(width, fontMetrics().horizontalAdvance(item(i)->text()) + 24 + 2 * frameWidth());
    setGeometry(placement(query.translated(offset), QSize(width, height), m_editor->rect()));
}

} // namespace lumora
