#pragma once

#include "editor/editor_session.h"
#include "editor/page_model.h"
#include "editor/script_entities.h"

#include <QPixmap>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>

class QMenu;
class QTextBlock;
class QTimer;
class QVariantAnimation;

namespace lumora {

class EditorSession;
class ScreenplayLayout;
class FocusDimmer;
class LineFade;
class CaretBlink;
class EditorHeaderSlot;
class ScriptDecorations;
class SearchNavigation;
class SpellMarks;
class SpellService;
class StickyOutlineHeader;
class TypeaheadMenu;

// The screenplay editor view ("ScriptEditor"): shows the session's document in screenplay form and
// forwards input to it. It holds no editing rules of its own: keys go to the document's commands
// first, and only what no handler takes falls through to the text edit.
class ScriptEditor : public QTextEdit {
    Q_OBJECT
public:
    // The name the editor's own clipboard form carries; content copied from another editor is pasted
    // as outside content.
    static inline const QString EditorName = QStringLiteral("ScriptEditor");
    static inline const QString ClipboardMime = QStringLiteral("application/x-lumora-editor");

    explicit ScriptEditor(QWidget* parent = nullptr);
    ~ScriptEditor() override;

    // The session stays owned by the caller and must outlive its attachment (attach nullptr first).
    void attachSession(EditorSession* session);
    EditorSession* session() const { return m_session; }

    void setEditorFontSize(int px);
    int editorFontSize() const { return m_fontSize; }
    ScreenplayLayout* screenplayLayout() const;
    TypeaheadMenu* typeaheadMenu() const { return m_typeahead; }

    // Focus mode dims every element but the one being written; the setting belongs to the caller.
    void setFocusMode(bool enabled);
    bool focusMode() const { return m_focusMode; }
    FocusDimmer* focusDimmer() const { return m_dimmer.get(); }
    // Blocks the AI just wrote fade in (drawing only; the text and the undo steps stay as they are).
    void fadeInBlocks(int firstBlock, int count);
    // The fade of the attached session's new lines; null without a session.
    LineFade* lineFade() const { return m_fade.get(); }
    // Where the editor's own caret is drawn (viewport coordinates); empty while it is hidden.
    QRectF caretBar() const;
    // The caret's blink; null without a session.
    const CaretBlink* caretBlink() const { return m_blink.get(); }

    // Page view: a gap with the page number above every element that starts a page (bound to the
    // interface setting paginationEnabled).
    void setPaginationEnabled(bool enabled);
    bool paginationEnabled() const { return m_paginationEnabled; }
    // The page layout the page gaps follow (the writer's page layout preference).
    void setPageLayoutOptions(const PageLayoutOptions& options);
    // Shows or hides the outline blocks (bound to the interface setting outlineVisible). Typing an
    // outline prefix or the outline command shows them; outlinesVisibleChanged tells the owner.
    void setOutlinesVisible(bool visible);
    bool outlinesVisible() const { return m_outlinesVisible; }
    // The derived outline records, which colour the bars of the outline blocks.
    void setOutlineRecords(const QList<OutlineEntity>& outlines);
    // Page marks, badges and outline boxes of the attached session; null without one.
    ScriptDecorations* decorations() const { return m_decorations.get(); }
    // A widget above the first line (the title page panel): it spans the text column and scrolls with
    // the text. The editor takes ownership.
    void setHeaderWidget(QWidget* header);
    // The section header shown while outlines are visible; null without a session.
    StickyOutlineHeader* stickyHeader() const { return m_sticky.get(); }
    // Takes navigation requests from search for the attached session; null without one.
    SearchNavigation* searchNavigation() const { return m_search.get(); }
    // Where the search highlight is drawn now (viewport coordinates); empty without one.
    QRectF searchHighlightRect() const;
    // Spelling marks for every session shown from now on; null checks nothing. Must outlive the editor.
    void setSpellService(SpellService* service);
    // The attached session's spelling marks; null without a session or a spelling service.
    SpellMarks* spellMarks() const { return m_spell.get(); }
    // The editor's context menu for a point in the viewport, owned by the caller. Undo and Redo run
    // the session document's own undo steps; on a misspelt word, the spelling entries come first.
    QMenu* createContextMenu(const QPoint& position);

Q_SIGNALS:
    void outlinesVisibleChanged(bool visible);
    // After attachSession: the session now shown (null when none).
    void sessionChanged(lumora::EditorSession* session);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showDocument(QTextDocument* doc);
    // A mark set or removed, or an edit inside a pair, moves the blocks of both of its halves.
    void relayPairsAround(int firstBlock, int lastBlock);
    void mirrorSelection();
    void applySelection(int anchor, int position);
    bool dispatchKey(QKeyEvent* event);
    bool moveCaret(QKeyEvent* event);
    qreal goalX(int position) const;
    void settleCaret();
    void trimTripleClickSelection();
    void pasteOwnForm(const QByteArray& json);
    void restartBlink();
    // The caret is drawn, and blinks, only while the editor has keyboard focus in the active window and
    // the selection is a single cursor.
    bool caretVisible() const;
    void followCaretVisibility();
    void paintCaret();
    void withoutTextControlBlink(const std::function<void()>& call);
    void applyTypingFormat();

    // What a block is drawn at: focus dimming times the fade of new lines.
    qreal drawOpacityOf(const QTextBlock& block) const;
    void attachDecorations();
    void attachSearchNavigation();
    void scrollToMiddle(int position);
    void paintSearchHighlight();
    void attachSpelling();
    void addSpellingEntries(QMenu* menu, const QPoint& position);

    std::unique_ptr<ScriptDecorations> m_decorations;
    std::unique_ptr<SearchNavigation> m_search;
    SpellService* m_spellService = nullptr;
    std::unique_ptr<SpellMarks> m_spell; // of the attached session; drawn through the decorations
    QTimer* m_pulseTimer = nullptr;
    QVariantAnimation* m_middleScroll = nullptr;
    std::unique_ptr<StickyOutlineHeader> m_sticky; // destroyed before the decorations it draws from
    bool m_paginationEnabled = false;
    PageLayoutOptions m_pageLayout;
    bool m_outlinesVisible = true;
    QList<OutlineEntity> m_outlineRecords;
    EditorHeaderSlot* m_headerSlot = nullptr;
    int m_headerHeight = 0;
    QPointer<EditorSession> m_session;
    QTextDocument* m_detachedDocument;
    TypeaheadMenu* m_typeahead;
    std::unique_ptr<FocusDimmer> m_dimmer;
    std::unique_ptr<LineFade> m_fade; // on the attached session's document and scheduler
    bool m_focusMode = false;
    std::unique_ptr<CaretBlink> m_blink; // on the attached session's scheduler; null without one
    QPixmap m_caretPicture;               // the caret bar at full opacity, at its last size
    QList<QMetaObject::Connection> m_sessionConnections;
    int m_updateListener = 0;
    int m_fontSize;
    bool m_applyingSelection = false;
    // The column a run of Up and Down keeps to, valid while the caret is where the last run left it.
    qreal m_goalX = 0;
    int m_goalPosition = -1;
    int m_lastCaret = 0; // where the caret was before it last moved, for the direction it moved in
    bool m_settling = false;
};

} // namespace lumora
