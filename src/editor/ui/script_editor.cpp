/*
 * Presents the screenplay of an attached EditorSession in a QTextEdit and routes keys, input
 * methods, paste and menu actions into that session's document. attachSession is the hub: it tears
 * down the helpers of the former session, shows the new document, then builds dimming, fading,
 * caret blink, decorations, search and spelling on it. Cursor changes flow from view to document
 * through settleCaret and mirrorSelection, and back through applySelection, with
 * m_applyingSelection stopping the echo. View settings such as font size, focus mode and page
 * layout are kept in members, so they outlast a session. Painting layers search highlight, text
 * and then the editor's own caret.
 */
#include "editor/ui/script_editor.h"

#include "editor/dual_dialogue_rules.h"

#include "editor/caret_blink.h"
#include "editor/caret_motion.h"
#include "editor/caret_style.h"
#include "editor/character_autocomplete.h"
#include "editor/focus_dimmer.h"
#include "editor/line_fade.h"
#include "editor/ui/editor_header_slot.h"
#include "editor/ui/spell_menu.h"
#include "editor/ui/sticky_outline_header.h"
#include "editor/ui/typeahead_menu.h"

#include "common/constants.h"
#include "editor/document_binding.h"
#include "editor/dual_dialogue_rules.h"
#include "editor/editor_session.h"
#include "editor/paste_converter.h"
#include "editor/screenplay_layout.h"
#include "editor/script_decorations.h"
#include "editor/script_fonts.h"
#include "editor/script_store.h"
#include "editor/search_navigation.h"
#include "editor/spell_marks.h"
#include "editor/typing_format.h"
#include "kit/ui/theme.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVariantAnimation>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace lumora {

namespace {

// Maps a physical key to the command offered to the document's handlers; an empty string means the
// key has no command of its own. Shift+Tab arrives in Qt as Key_Backtab, so both share KeyTab, and
// a handler tells them apart from the event carried in the payload.
QString commandForKey(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Command::KeyEnter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Command::KeyTab;
    case Qt::Key_Backspace: return Command::KeyBackspace;
    case Qt::Key_Delete: return Command::KeyDelete;
    case Qt::Key_Up: return Command::KeyArrowUp;
    case Qt::Key_Down: return Command::KeyArrowDown;
    case Qt::Key_Left: return Command::KeyArrowLeft;
    case Qt::Key_Right: return Command::KeyArrowRight;
    case Qt::Key_Escape: return Command::KeyEscape;
    default: return {};
    }
}

enum class CaretMove { LineUp, LineDown, PageUp, PageDown, LineStart, LineEnd };

// Ties a platform shortcut to a caret move. With select set, the anchor stays put and the move
// extends the selection.
struct CaretKey {
    QKeySequence::StandardKey key;
    CaretMove move;
    bool select;
};

// Written in terms of StandardKey rather than key codes, so the bindings follow the platform's own
// scheme. A move added here also needs its key let through by the switch in caretKeyOf, or it is
// never compared.
constexpr CaretKey kCaretKeys[] = {
    {QKeySequence::MoveToPreviousLine, CaretMove::LineUp, false},
    {QKeySequence::MoveToNextLine, CaretMove::LineDown, false},
    {QKeySequence::SelectPreviousLine, CaretMove::LineUp, true},
    {QKeySequence::SelectNextLine, CaretMove::LineDown, true},
    {QKeySequence::MoveToPreviousPage, CaretMove::PageUp, false},
    {QKeySequence::MoveToNextPage, CaretMove::PageDown, false},
    {QKeySequence::SelectPreviousPage, CaretMove::PageUp, true},
    {QKeySequence::SelectNextPage, CaretMove::PageDown, true},
    {QKeySequence::MoveToStartOfLine, CaretMove::LineStart, false},
    {QKeySequence::MoveToEndOfLine, CaretMove::LineEnd, false},
    {QKeySequence::SelectStartOfLine, CaretMove::LineStart, true},
    {QKeySequence::SelectEndOfLine, CaretMove::LineEnd, true},
};

// Filters by key code first and then compares against the table with its modifiers. The returned
// pointer refers to the static table, so it stays valid; null means the key is no line, page or
// line-end move.
const CaretKey* caretKeyOf(const QKeyEvent* event)
{
    // Typing reaches here with every letter; only these keys can be a line move.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    // Left and Right are let through because some platforms bind line start and line end to an
    // arrow with a modifier. A plain Left or Right matches no table entry and ends up as null,
    // which leaves it to QTextEdit.
    case Qt::Key_Left:
    case Qt::Key_Right: break;
    default: return nullptr;
    }
    for (const CaretKey& k : kCaretKeys) {
        if (event->matches(k.key))
            return &k;
    }
    return nullptr;
}

bool isRedo(const QKeyEvent* event)
{
    // Writers expect Ctrl+Y everywhere; Qt 6.4 binds it to redo only in its Windows key scheme, not
    // in the X11 and GNOME ones.
    return event->matches(QKeySequence::Redo) ||
           (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier);
}

// Serialised blocks as the editor's own clipboard form.
QByteArray ownClipboardForm(const std::vector<Block>& blocks)
{
    // Goes through the full document serialiser and lifts out the root's children, so the
    // clipboard nodes have the same shape as a stored document. The result is an object with the
    // editor's name under "namespace" and the blocks under "nodes", which readOwnClipboardForm
    // checks for.
    Document d;
    d.blocks = blocks;
    const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(serializeDocumentUtf8(d));
    nlohmann::ordered_json form;
    form["namespace"] = ScriptEditor::EditorName.toStdString();
    form["nodes"] = whole["root"]["children"];
    return QByteArray::fromStdString(form.dump());
}

// The reverse of ownClipboardForm. Bytes that aren't JSON, carry another namespace, lack a node
// array or fail to parse as a document give nullopt, and insertFromMimeData then tries the next
// format.
std::optional<std::vector<Block>> readOwnClipboardForm(const QByteArray& bytes)
{
    // The false argument turns parse exceptions off: malformed input gives a discarded value,
    // which fails the is_object test below.
    const auto form = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    if (!form.is_object() || form.value("namespace", std::string()) != ScriptEditor::EditorName.toStdString() ||
        !form.contains("nodes") || !form["nodes"].is_array())
        return std::nullopt;
    // The nodes alone are no document, so they are put under a fresh root with the fields a stored
    // one carries. That lets parseDocument do the checking and block building for the clipboard
    // too.
    nlohmann::json doc;
    doc["root"] = {{"children", form["nodes"]}, {"direction", nullptr}, {"format", ""}, {"indent", 0},
                   {"type", "root"}, {"version", 1}};
    DocumentParseResult parsed = parseDocument(doc.dump());
    if (!parsed.ok())
        return std::nullopt;
    return std::move(parsed.document->blocks);
}

} // namespace

// Starts on an empty placeholder document, which is also what the view returns to when a session
// is detached. The placeholder is a child of the editor and lives as long as it does.
ScriptEditor::ScriptEditor(QWidget* parent)
    : QTextEdit(parent),
      m_detachedDocument(new QTextDocument(this)),
      m_typeahead(new TypeaheadMenu(this)),
      m_fontSize(EDITOR_FONT_SIZE_DEFAULT)
{
    connect(this, &QTextEdit::cursorPositionChanged, this, &ScriptEditor::restartBlink);
    connect(this, &QTextEdit::selectionChanged, this, &ScriptEditor::followCaretVisibility);
    setDocument(m_detachedDocument);
    setObjectName(EditorName);
    setAccessibleName(QStringLiteral("Script editor"));
    setAcceptRichText(true);
    // Drops are turned off on the viewport as well as on the editor, since in a scroll area the
    // viewport is the widget under the pointer.
    setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // Keeps Tab from moving the focus, so that it reaches keyPressEvent and can be dispatched as
    // KeyTab.
    setTabChangesFocus(false);
    viewport()->setAcceptDrops(false);
    // Qt calls direct connections in the order they were made, so settleCaret must be connected
    // before mirrorSelection: on a cursor change the caret first leaves a block that takes no
    // room, and the document is then told the settled position.
    connect(this, &QTextEdit::cursorPositionChanged, this, &ScriptEditor::settleCaret);
    connect(this, &QTextEdit::cursorPositionChanged, this, &ScriptEditor::mirrorSelection);
    // A selection can change without the caret position changing, for instance when just the
    // anchor moves, so both signals lead to the mirror.
    connect(this, &QTextEdit::selectionChanged, this, &ScriptEditor::mirrorSelection);
}

ScriptEditor::~ScriptEditor()
{
    attachSession(nullptr);
}

// Null detaches. The former session must still be alive when this is called, because its document
// is asked to remove the update listener. Helpers hold on to the session's document, so they are
// dropped before the view turns to another one.
void ScriptEditor::attachSession(EditorSession* session)
{
    m_fade.reset();
    if (m_session) {
        m_spell.reset();
        m_search.reset();
        // The sticky header was built with a reference to the decorations, so it has to go before
        // them.
        m_sticky.reset();
        m_decorations.reset();
        // The former session may live on after being detached; without this its signals would keep
        // driving the view, which by then shows something else.
        for (const auto& c : m_sessionConnections)
            disconnect(c);
        m_sessionConnections.clear();
        m_session->document().removeUpdateListener(m_updateListener);
    }
    m_session = session;
    m_blink.reset();
    if (!session) {
        // The session's document goes with it; never leave the view pointing at it.
        m_typeahead->setAutocomplete(nullptr);
        m_dimmer.reset();
        setDocument(m_detachedDocument);
        Q_EMIT sessionChanged(nullptr);
        return;
    }
    ScreenplayDocument& doc = session->document();
    m_sessionConnections << connect(&doc, &ScreenplayDocument::textDocumentReplaced, this, &ScriptEditor::showDocument);
    m_sessionConnections << connect(&doc, &ScreenplayDocument::selectionRequested, this, &ScriptEditor::applySelection);
    // Becoming editable makes the text control show its caret and start its own blink, hence the
    // wrapper here and around the first setReadOnly further down.
    m_sessionConnections << connect(session, &EditorSession::readOnlyChanged, this,
                                    [this](bool readOnly) { withoutTextControlBlink([&] { setReadOnly(readOnly); }); });
    // caretVisible depends on the session being loaded, and no focus or cursor event marks that
    // moment. The repaint also clears the waiting text that paintEvent draws until then.
    m_sessionConnections << connect(session, &EditorSession::loaded, this, [this] {
        followCaretVisibility();
        viewport()->update();
    });
    m_sessionConnections << connect(session, &EditorSession::focusRequested, this, [this] { setFocus(Qt::OtherFocusReason); });
    // Runs after document updates to refresh layout that the edit itself did not touch. If blocks
    // 4 to 6 changed, block 7 is invalidated too, and then the dual dialogue pairs around 4 to 6
    // are looked at. A replaced document is skipped here; showDocument handles that case through
    // textDocumentReplaced.
    m_updateListener = doc.addUpdateListener([this](const EditorUpdate& u) {
        // A block's space above depends on the one before it, so a change reaches one block further.
        if (u.documentChanged && !u.replaced && u.lastChangedBlock >= 0) {
            if (ScreenplayLayout* layout = screenplayLayout()) {
                const QTextBlock next = document()->findBlockByNumber(u.lastChangedBlock + 1);
                if (next.isValid())
                    layout->invalidateBlock(next);
                relayPairsAround(u.firstChangedBlock, u.lastChangedBlock);
            }
        }
    });
    withoutTextControlBlink([&] { setReadOnly(session->isReadOnly()); });
    showDocument(doc.textDocument());
    m_typeahead->setAutocomplete(&session->autocomplete());
    // Built anew for each session since it is bound to one document; the focus mode kept in
    // m_focusMode is handed on right after.
    m_dimmer = std::make_unique<FocusDimmer>(doc, session->scheduler());
    connect(m_dimmer.get(), &FocusDimmer::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    m_dimmer->setEnabled(m_focusMode);
    m_fade = std::make_unique<LineFade>(doc, session->scheduler());
    connect(m_fade.get(), &LineFade::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    m_blink = std::make_unique<CaretBlink>(session->scheduler());
    // A blink step repaints just the caret's rectangle. The two extra pixels on each side cover
    // edges softened by fractional coordinates.
    connect(m_blink.get(), &CaretBlink::repaintNeeded, this,
            [this] { viewport()->update(caretBar().toAlignedRect().adjusted(-2, -2, 2, 2)); });
    followCaretVisibility();
    // The decorations come before spelling because attachSpelling paints through them: without
    // m_decorations it would return without creating any marks.
    attachDecorations();
    attachSearchNavigation();
    attachSpelling();
    Q_EMIT sessionChanged(session);
}

void ScriptEditor::attachSearchNavigation()
{
    // The timer and the animation belong to the editor and are made once, on the first session.
    // SearchNavigation is tied to a session and is replaced each time.
    if (!m_pulseTimer) {
        // The pulse fades over 3 s; about 30 frames a second, repainting only while it runs.
        m_pulseTimer = new QTimer(this);
        m_pulseTimer->setInterval(33);
        connect(m_pulseTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
        m_middleScroll = new QVariantAnimation(this);
        m_middleScroll->setDuration(300);
        m_middleScroll->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_middleScroll, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    }
    m_search = std::make_unique<SearchNavigation>(*m_session);
    connect(m_search.get(), &SearchNavigation::scrollToMiddleRequested, this, &ScriptEditor::scrollToMiddle);
    connect(m_search.get(), &SearchNavigation::highlightChanged, this, [this] {
        if (m_search && m_search->highlight())
            m_pulseTimer->start();
        else
            m_pulseTimer->stop();
        viewport()->update();
    });
}

// Starts an animated scroll that brings the middle of the block at position to the middle of the
// viewport. Positions outside the document are clamped; the last valid one is characterCount() -
// 1, which is 0 for an empty document.
void ScriptEditor::scrollToMiddle(int position)
{
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
    const QRect caret = cursorRect(cursor);
    const QTextBlock block = cursor.block();
    const qreal blockHeight = screenplayLayout() ? screenplayLayout()->blockBoundingRect(block).height() : caret.height();
    QScrollBar* bar = verticalScrollBar();
    // cursorRect is in viewport coordinates, so this is a distance to scroll, not a target. With
    // the caret 500 px down, a block 40 px high and a viewport of 600 px it is 500 + 20 - 300 =
    // 220; from a scroll value of 1000 the animation ends at 1220, or at the scroll bar's limit.
    const int middle = int(caret.top() + blockHeight / 2 - viewport()->height() / 2.0);
    m_middleScroll->stop();
    m_middleScroll->setStartValue(bar->value());
    m_middleScroll->setEndValue(std::clamp(bar->value() + middle, bar->minimum(), bar->maximum()));
    m_middleScroll->start();
}

// Gives the highlighted range in viewport coordinates, or an empty rectangle when there is no
// highlight, no screenplay layout or no valid block at either end.
QRectF ScriptEditor::searchHighlightRect() const
{
    const ScreenplayLayout* layout = screenplayLayout();
    if (!m_search || !m_search->highlight() || !layout)
        return {};
    const SearchNavigation::Highlight& h = *m_search->highlight();
    const QTextBlock first = document()->findBlock(h.from);
    const QTextBlock last = document()->findBlock(h.to);
    if (!first.isValid() || !last.isValid())
        return {};
    QRectF area;
    // A block's length counts its separator. For a block at 100 with length 20, the range 100 to
    // 119 is the whole text and falls through to the block rectangle, while 105 to 110 is a part
    // and is measured by its characters.
    if (first == last && (h.from > first.position() || h.to < first.position() + first.length() - 1)) {
        // Part of a block (a comment run): the lines it covers, from its first to its last character.
        QTextCursor a(document()), b(document());
        a.setPosition(h.from);
        b.setPosition(h.to);
        const QRect ra = cursorRect(a), rb = cursorRect(b);
        // On one line the box runs from the first caret to the last. Over several lines the
        // corners can be reversed, as the end may lie left of the start, so the rectangle is
        // normalised.
        area = ra.top() == rb.top() ? QRectF(QPointF(ra.left(), ra.top()), QPointF(rb.right(), rb.bottom()))
                                    : QRectF(ra.topLeft(), rb.bottomRight()).normalized();
        return area;
    }
    area = layout->blockBoundingRect(first).united(layout->blockBoundingRect(last));
    // Block rectangles are in document coordinates, unlike the cursorRect values in the branch
    // above, so the scroll offset is taken off here and not there.
    return area.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void ScriptEditor::paintSearchHighlight()
{
    const QRectF area = searchHighlightRect();
    if (area.isEmpty())
        return;
    const SearchPulse pulse = m_search->currentPulse(palette().color(QPalette::Base).lightness() < 128);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so the rectangle grows by half the halo's width to keep the
    // stroke outside the fill. A halo of 4 px moves the path out by 2 and covers the 4 px around
    // the area.
    if (pulse.haloWidth > 0) {
        p.setPen(QPen(pulse.halo, pulse.haloWidth));
        p.drawRoundedRect(area.adjusted(-pulse.haloWidth / 2, -pulse.haloWidth / 2, pulse.haloWidth / 2,
                                        pulse.haloWidth / 2),
                          4, 4);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(pulse.fill);
    p.drawRoundedRect(area, 4, 4);
}

// Builds the decorations for the current session and hands them the settings stored in the editor,
// which may have been set before any session existed. Needs m_session to be set.
void ScriptEditor::attachDecorations()
{
    ScreenplayDocument& doc = m_session->document();
    m_decorations = std::make_unique<ScriptDecorations>(doc, m_session->scheduler());
    connect(m_decorations.get(), &ScriptDecorations::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    m_sessionConnections << connect(&doc, &ScreenplayDocument::outlinesVisibleChanged, this, [this](bool visible) {
        m_outlinesVisible = visible;
        settleCaret(); // hiding the outlines must not leave the caret in one
        Q_EMIT outlinesVisibleChanged(visible);
    });
    // Comes after the connection above, so a change this causes in the document is reported back
    // through the same path as any later one.
    doc.setOutlinesVisible(m_outlinesVisible);
    // The outline bars take their colours from the derived outline records of the open script.
    ScriptStore& store = m_session->store();
    m_sessionConnections << connect(&store, &ScriptStore::outlinesChanged, this,
                                    [this, &store] { setOutlineRecords(store.outlines()); });
    // An empty store leaves m_outlineRecords as it is, so records given through setOutlineRecords
    // are still passed on below.
    if (!store.outlines().isEmpty())
        m_outlineRecords = store.outlines();
    m_decorations->setOutlineRecords(m_outlineRecords);
    m_decorations->pages().setLayoutOptions(m_pageLayout);
    m_decorations->setPaginationEnabled(m_paginationEnabled);
    m_decorations->pages().setTopInset(m_headerHeight);
    m_sticky = std::make_unique<StickyOutlineHeader>(this, doc, *m_decorations, m_session->scheduler(),
                                                     [this](int height) { setViewportMargins(0, height, 0, 0); });
}

// Replaces the widget at the top of the script; null just removes the present one. The height
// reported by the slot is remembered, so attachDecorations can give the same inset to the page
// layout of a later session.
void ScriptEditor::setHeaderWidget(QWidget* header)
{
    delete m_headerSlot;
    m_headerSlot = nullptr;
    if (!header)
        return;
    // Computed at each call instead of once, because the document, and with it the layout, changes
    // with the session. Without a screenplay layout the full viewport width serves as the column.
    auto column = [this] {
        const ScreenplayLayout* layout = screenplayLayout();
        return layout ? layout->columnRect() : QRectF(viewport()->rect());
    };
    m_headerSlot = new EditorHeaderSlot(this, header, column, [this](int height) {
        m_headerHeight = height;
        if (m_decorations)
            m_decorations->pages().setTopInset(height);
    });
}

void ScriptEditor::setPaginationEnabled(bool enabled)
{
    m_paginationEnabled = enabled;
    if (m_decorations)
        m_decorations->setPaginationEnabled(enabled);
}

void ScriptEditor::setPageLayoutOptions(const PageLayoutOptions& options)
{
    m_pageLayout = options;
    if (m_decorations)
        m_decorations->pages().setLayoutOptions(options);
}

// With a session, the document is told and its outlinesVisibleChanged signal leads to the caret
// check and this editor's own signal. Without one the value is just stored until attachDecorations
// applies it.
void ScriptEditor::setOutlinesVisible(bool visible)
{
    m_outlinesVisible = visible;
    if (m_session)
        m_session->document().setOutlinesVisible(visible);
}

void ScriptEditor::setOutlineRecords(const QList<OutlineEntity>& outlines)
{
    m_outlineRecords = outlines;
    if (m_decorations)
        m_decorations->setOutlineRecords(outlines);
}

// Lays out again the speeches near a change when dual dialogue is involved. The block numbers are
// forced into order: a negative first block becomes 0, and the last is never before the first.
void ScriptEditor::relayPairsAround(int firstBlock, int lastBlock)
{
    ScreenplayLayout* layout = screenplayLayout();
    if (!layout)
        return;
    const std::vector<QTextBlock> blocks = DualDialogueRules::speechesAround(
        document()->findBlockByNumber(std::max(0, firstBlock)), document()->findBlockByNumber(std::max(firstBlock, lastBlock)));
    // Both tests are needed: isDualCue finds speeches that are marked as dual now, and isPaired
    // finds those the layout still shows side by side although the mark may be gone. Plain
    // speeches skip the extra layout work.
    const bool paired = std::any_of(blocks.begin(), blocks.end(), [&](const QTextBlock& b) {
        return DocumentBinding::isDualCue(b) || layout->isPaired(b);
    });
    if (paired)
        layout->invalidateBlocks(blocks);
}

// Points the view at a document and sets up its layout for this editor. Called on attaching a
// session and again whenever the session replaces its text document, so anything set on a layout
// has to be set here.
void ScriptEditor::showDocument(QTextDocument* doc)
{
    if (auto* layout = qobject_cast<ScreenplayLayout*>(doc->documentLayout())) {
        layout->setDrawsCaret(false); // the editor draws its own
        layout->setBottomPadding(viewport()->height() / 3.0);
        layout->setDrawOpacity([this](const QTextBlock& b) { return drawOpacityOf(b); });
    }
    if (doc->defaultFont().pixelSize() != m_fontSize)
        doc->setDefaultFont(ScriptFonts::scriptFont(m_fontSize));
    // Swapping the document resets the view's cursor; the flag keeps that reset from being written
    // over the selection the document holds.
    m_applyingSelection = true;
    setDocument(doc);
    m_applyingSelection = false;
    viewport()->update();
}

// The two effects multiply: a block dimmed to 0.5 and halfway through its fade at 0.5 is drawn at
// 0.25. A helper that doesn't exist counts as fully opaque.
qreal ScriptEditor::drawOpacityOf(const QTextBlock& block) const
{
    return (m_dimmer ? m_dimmer->opacityOf(block) : 1.0) * (m_fade ? m_fade->opacityOf(block) : 1.0);
}

void ScriptEditor::fadeInBlocks(int firstBlock, int count)
{
    if (m_fade)
        m_fade->start(firstBlock, count);
}

// Null when the shown document uses another layout, as the placeholder does, so callers must be
// ready for that.
ScreenplayLayout* ScriptEditor::screenplayLayout() const
{
    return qobject_cast<ScreenplayLayout*>(document()->documentLayout());
}

// Clamps the size to the allowed range and does nothing when the result equals the current one.
// The size is kept, so showDocument can give it to documents shown later.
void ScriptEditor::setEditorFontSize(int px)
{
    px = std::clamp(px, EDITOR_FONT_SIZE_MIN, EDITOR_FONT_SIZE_MAX);
    if (px == m_fontSize)
        return;
    m_fontSize = px;
    document()->setDefaultFont(ScriptFonts::scriptFont(px));
    if (ScreenplayLayout* layout = screenplayLayout())
        layout->invalidateAll();
}

// Passes the view's selection to the document. It stays silent while the view is itself following
// the document, as the two would otherwise answer each other.
void ScriptEditor::mirrorSelection()
{
    if (m_applyingSelection || !m_session)
        return;
    const QTextCursor c = textCursor();
    m_session->document().setSelection(c.anchor(), c.position());
}

// Sets the selection the document asks for. Both ends are clamped separately, and the anchor is
// set first so that KeepAnchor makes a selection in the requested direction.
void ScriptEditor::applySelection(int anchor, int position)
{
    QTextCursor c(document());
    const int last = document()->characterCount() - 1;
    c.setPosition(std::clamp(anchor, 0, last));
    c.setPosition(std::clamp(position, 0, last), QTextCursor::KeepAnchor);
    m_applyingSelection = true;
    setTextCursor(c);
    m_applyingSelection = false;
    ensureCursorVisible();
}

// Offers the key to the general KeyDown handlers first and to the key's own command second; the
// first handler to claim it ends the search. The payload holds the event pointer, which is valid
// during the dispatch alone.
bool ScriptEditor::dispatchKey(QKeyEvent* event)
{
    CommandRegistry& commands = m_session->document().commands();
    CommandPayload payload{event, {}};
    if (commands.dispatch(Command::KeyDown, payload))
        return true;
    const QString command = commandForKey(event);
    return !command.isEmpty() && commands.dispatch(command, payload);
}

void ScriptEditor::keyPressEvent(QKeyEvent* event)
{
    if (!m_session) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    ScreenplayDocument& doc = m_session->document();
    // Undo and redo are caught before beginUserEdit, so they aren't wrapped in a user edit, and
    // before QTextEdit, which would use its own undo stack. In a read-only script the keys are
    // still swallowed.
    if (event->matches(QKeySequence::Undo) || isRedo(event)) {
        if (!isReadOnly())
            event->matches(QKeySequence::Undo) ? doc.undo() : doc.redo();
        event->accept();
        return;
    }
    if (isReadOnly()) {
        if (!moveCaret(event))
            QTextEdit::keyPressEvent(event);
        return;
    }
    // Everything up to endUserEdit belongs to one user edit, so the branches between must not
    // return early. Handlers get the key first, then a leftover Tab is swallowed, then caret moves
    // are tried, and QTextEdit gets what remains.
    doc.beginUserEdit();
    const bool handled = dispatchKey(event);
    if (handled) {
        event->accept();
    } else if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept(); // a screenplay never holds a typed tab character
    } else if (moveCaret(event)) {
        event->accept();
    } else {
        // Keys without text, such as a plain arrow, insert nothing, so the pending emphasis is
        // left alone for them.
        if (!event->text().isEmpty())
            applyTypingFormat();
        QTextEdit::keyPressEvent(event);
    }
    doc.endUserEdit();
    // The view scrolled to the caret before the edit reached the layout; now it can do so exactly.
    ensureCursorVisible();
}

void ScriptEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_session || isReadOnly()) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    m_session->document().beginUserEdit();
    // While a composition is in progress the commit string is empty; the pending emphasis is set
    // on the cursor when text is actually committed.
    if (!event->commitString().isEmpty())
        applyTypingFormat();
    QTextEdit::inputMethodEvent(event);
    m_session->document().endUserEdit();
}

void ScriptEditor::mousePressEvent(QMouseEvent* event)
{
    // Dragging text inside the editor is refused: a press inside the selection would start a drag, so
    // it places the caret first, as a press anywhere else does.
    if (event->button() == Qt::LeftButton && textCursor().hasSelection()) {
        const QTextCursor hit = cursorForPosition(event->position().toPoint());
        const QTextCursor sel = textCursor();
        if (hit.position() >= sel.selectionStart() && hit.position() <= sel.selectionEnd() &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            setTextCursor(hit);
        }
    }
    QTextEdit::mousePressEvent(event);
    // A press with Shift extends the selection on purpose and may happen to end on a block
    // boundary, so it isn't trimmed.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier))
        trimTripleClickSelection();
}

// QTextEdit's triple-click takes the paragraph separator too, so typing over it would join the element
// with the next one. A press alone selects a whole block and its separator only as a triple-click.
void ScriptEditor::trimTripleClickSelection()
{
    // For a block at 40 with length 12, separator included, a triple-click selects 40 to 52 and
    // this cuts it to 40 to 51. The last block has no following element to join with and is left
    // as selected.
    QTextCursor c = textCursor();
    const QTextBlock block = document()->findBlock(c.selectionStart());
    if (!c.hasSelection() || c.selectionStart() != block.position() ||
        c.selectionEnd() != block.position() + block.length() || !block.next().isValid())
        return;
    c.setPosition(block.position());
    c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// May be called before or during a session; null takes the spelling marks away. A later
// attachSession picks the service up from the member.
void ScriptEditor::setSpellService(SpellService* service)
{
    m_spellService = service;
    if (m_session)
        attachSpelling();
}

void ScriptEditor::attachSpelling()
{
    // The old marks go first in any case. When no new ones can be made, the overlay painter is
    // cleared, so the decorations stop calling into the editor for them.
    m_spell.reset();
    if (!m_spellService || !m_decorations) {
        if (m_decorations)
            m_decorations->setOverlayPainter({});
        return;
    }
    m_spell = std::make_unique<SpellMarks>(m_session->document(), *m_spellService, m_session->scriptId().value_or(QString()));
    connect(m_spell.get(), &SpellMarks::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    m_decorations->setOverlayPainter([this](QPainter* painter, const QTextBlock& block, const BlockFrame& frame) {
        if (!m_spell)
            return;
        // A dimmed element's marks fade with its text.
        painter->setOpacity(drawOpacityOf(block));
        m_spell->paint(painter, block, frame);
    });
}

// Adds entries just when the click falls on a marked word. The replace callback stays empty for a
// script that can't be edited.
void ScriptEditor::addSpellingEntries(QMenu* menu, const QPoint& position)
{
    const std::optional<SpellMarks::Mark> mark = m_spell ? m_spell->markAt(cursorForPosition(position).position()) : std::nullopt;
    if (!mark)
        return;
    std::function<void(const SpellMarks::Mark&, const QString&)> replace;
    if (m_session && !isReadOnly()) {
        replace = [this](const SpellMarks::Mark& m, const QString& word) {
            // Checked again at the time of the click, since the session or its read-only state may
            // have changed while the menu was open.
            if (!m_session || isReadOnly())
                return;
            ScreenplayDocument& doc = m_session->document();
            QTextCursor check(doc.textDocument());
            check.setPosition(m.position);
            check.setPosition(m.position + m.length, QTextCursor::KeepAnchor);
            if (check.selectedText() != m.word)
                return; // the text moved on while the menu was open
            doc.update({TAG_HISTORY_PUSH}, [&](QTextCursor& c) {
                c.setPosition(m.position);
                c.setPosition(m.position + m.length, QTextCursor::KeepAnchor);
                c.insertText(word);
            });
        };
    }
    spell_menu::prepend(menu, *m_spell, *mark, replace);
}

// Builds on Qt's standard menu and rewires undo and redo to the session's document. The caller
// owns the returned menu.
QMenu* ScriptEditor::createContextMenu(const QPoint& position)
{
    QMenu* menu = createStandardContextMenu(position);
    // The standard entries reach QTextDocument's undo stack directly, past the session's transactions.
    const bool editable = m_session && !isReadOnly();
    for (QAction* action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        if (!undo && action->objectName() != QLatin1String("edit-redo"))
            continue;
        // Drops every receiver of the action, including the text control's, so a click can't
        // trigger both undo stacks.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        ScreenplayDocument* doc = editable ? &m_session->document() : nullptr;
        action->setEnabled(doc && (undo ? doc->canUndo() : doc->canRedo()));
        connect(action, &QAction::triggered, this, [this, undo] {
            if (m_session && !isReadOnly())
                undo ? m_session->document().undo() : m_session->document().redo();
        });
    }
    addSpellingEntries(menu, position);
    return menu;
}

void ScriptEditor::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createContextMenu(event->pos()));
    menu->exec(event->globalPos());
}

// The horizontal place that vertical moves aim for. After moving down from x 300 onto a short line
// that ends at 120, the goal stays 300, so the next long line takes the caret back to 300. It
// holds while the caret is still where the last vertical move left it; otherwise the caret's real
// x is measured. Needs a screenplay layout.
qreal ScriptEditor::goalX(int position) const
{
    if (position == m_goalPosition)
        return m_goalX;
    return CaretMotion(*document(), *screenplayLayout()).caretX(position);
}

// Line, page and line-end moves follow the lines as laid out on screen.
bool ScriptEditor::moveCaret(QKeyEvent* event)
{
    const CaretKey* key = caretKeyOf(event);
    const ScreenplayLayout* layout = screenplayLayout();
    if (!key || !layout)
        return false;
    const CaretMotion motion(*document(), *layout);
    QTextCursor c = textCursor();
    const int from = c.position();
    const bool vertical = key->move != CaretMove::LineStart && key->move != CaretMove::LineEnd;
    const qreal x = vertical ? goalX(from) : 0;
    int to = from;
    qreal scrolled = 0;
    switch (key->move) {
    case CaretMove::LineUp: to = motion.moveByLines(from, -1, x); break;
    case CaretMove::LineDown: to = motion.moveByLines(from, 1, x); break;
    case CaretMove::PageUp:
    case CaretMove::PageDown: {
        const qreal page = key->move == CaretMove::PageDown ? viewport()->height() : -viewport()->height();
        const QPointF middle = motion.lineMiddle(from);
        to = motion.positionAt(QPointF(x, middle.y() + page));
        // The real distance between the two lines, which can differ from a full page. From a line
        // centred at 1000 with a viewport of 600 the target is 1600; if the line found there is
        // centred at 1608, the view scrolls by 608.
        scrolled = motion.lineMiddle(to).y() - middle.y();
        break;
    }
    case CaretMove::LineStart: to = motion.startOfLine(from); break;
    case CaretMove::LineEnd: to = motion.endOfLine(from); break;
    }
    // Read before setTextCursor, because setting the cursor may scroll the view by itself and the
    // page scroll has to start from the old value.
    const int scrollBefore = verticalScrollBar()->value();
    c.setPosition(to, key->select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(c);
    // Taken from the view after the move, as settleCaret may have pushed the caret past to. A line
    // start or end stores -1, which no position equals, so the next vertical move measures its
    // goal anew.
    m_goalPosition = vertical ? textCursor().position() : -1;
    m_goalX = x;
    // A page move keeps the caret where it was on screen: the view scrolls by as much as it moved.
    if (scrolled != 0)
        verticalScrollBar()->setValue(scrollBefore + qRound(scrolled));
    ensureCursorVisible();
    return true;
}

// Whatever moved the caret (a key, a click, the document), it never rests in a block that takes no
// room on screen; it goes on the way it was moving.
void ScriptEditor::settleCaret()
{
    if (m_settling)
        return;
    QTextCursor c = textCursor();
    const int position = c.position();
    // The direction comes from the last settled place: going from 50 to 60 searches forward, from
    // 60 to 50 backward, and an unchanged position counts as forward.
    const int settled = CaretMotion::settle(*document(), position, position >= m_lastCaret ? 1 : -1);
    m_lastCaret = settled;
    if (settled == position)
        return;
    // setTextCursor signals a cursor change that leads straight back here; the flag ends that
    // inner call at once.
    m_settling = true;
    c.setPosition(settled, c.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(c);
    m_settling = false;
    // The document asked for the unsettled place while the view was not mirroring.
    if (m_applyingSelection && m_session)
        m_session->document().setSelection(c.anchor(), c.position());
}

void ScriptEditor::applyTypingFormat()
{
    // Emphasis switched at a bare cursor lives in the document, not in this view's cursor, which is
    // replaced whenever the document moves the selection.
    const TypingFormat* typing = TypingFormat::find(m_session->document());
    // A selection is left alone, because setCurrentCharFormat would reformat the selected text
    // instead of just the next typed character.
    if (!typing || !typing->pendingBits() || textCursor().hasSelection())
        return;
    setCurrentCharFormat(typing->applyTo(textCursor().charFormat()));
}

void ScriptEditor::setFocusMode(bool enabled)
{
    m_focusMode = enabled;
    if (m_dimmer)
        m_dimmer->setEnabled(enabled);
    viewport()->update();
}

void ScriptEditor::restartBlink()
{
    if (m_blink)
        m_blink->restart();
    followCaretVisibility();
    // Repaints the whole viewport: caretBar knows the caret's new place alone, and the bar at the
    // old one has to disappear too.
    viewport()->update();
}

// A selection hides the caret, and so does a script that hasn't loaded. Whatever alters one of
// these conditions has to call followCaretVisibility, as the focus, activation, show and hide
// handlers do.
bool ScriptEditor::caretVisible() const
{
    return hasFocus() && isVisible() && isActiveWindow() && !textCursor().hasSelection() && m_session &&
           m_session->isLoaded();
}

void ScriptEditor::followCaretVisibility()
{
    if (m_blink)
        m_blink->setShown(caretVisible());
}

void ScriptEditor::withoutTextControlBlink(const std::function<void()>& call)
{
    // The text control starts its own caret blink, a timer that repaints twice a second, whenever it
    // makes its caret visible (focus in, becoming editable), for as long as the flash time then is
    // not zero; this editor draws its own caret. Qt offers no per-widget switch, so the flash time
    // is zero just for that moment, quietly, and no other widget hears of either change.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    {
        // The blocker ends with this inner scope, before the call, so the style hints can signal
        // normally while the call runs; a second one covers the restoring.
        const QSignalBlocker quiet(hints);
        hints->setCursorFlashTime(0);
    }
    call();
    const QSignalBlocker quiet(hints);
    hints->setCursorFlashTime(flashTime);
}

void ScriptEditor::focusInEvent(QFocusEvent* event)
{
    withoutTextControlBlink([&] { QTextEdit::focusInEvent(event); });
    restartBlink();
}

void ScriptEditor::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    followCaretVisibility();
    viewport()->update();
}

void ScriptEditor::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        followCaretVisibility();
        viewport()->update();
    }
}

void ScriptEditor::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    followCaretVisibility();
}

void ScriptEditor::hideEvent(QHideEvent* event)
{
    QTextEdit::hideEvent(event);
    followCaretVisibility();
}

QRectF ScriptEditor::caretBar() const
{
    if (!caretVisible())
        return {};
    const QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    // A block's length includes its separator, so a length of 1 or less means an empty element,
    // which CaretStyle is told about.
    return CaretStyle::bar(QRectF(cursorRect(c)), block.length() <= 1, document()->defaultFont().pixelSize());
}

void ScriptEditor::paintCaret()
{
    const QRectF bar = caretBar();
    if (bar.isEmpty())
        return;
    // A gradient brush builds its colour table at every fill; the fade draws the same bar a dozen
    // times a second, so it is drawn once into a picture and that is drawn at each opacity.
    const qreal ratio = viewport()->devicePixelRatioF();
    const QSize pixels = (bar.size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    // The picture is redrawn when its pixel size or the screen's ratio changes, as on a new font
    // size or a move to another display. A bar of 2 by 20 at ratio 2 needs 4 by 40 pixels.
    if (m_caretPicture.size() != pixels || m_caretPicture.devicePixelRatio() != ratio) {
        m_caretPicture = QPixmap(pixels);
        m_caretPicture.setDevicePixelRatio(ratio);
        m_caretPicture.fill(Qt::transparent);
        QPainter picture(&m_caretPicture);
        const QRectF local(QPointF(0, 0), bar.size());
        QLinearGradient gradient(local.topLeft(), local.bottomLeft());
        gradient.setColorAt(0, CaretStyle::topColor());
        gradient.setColorAt(1, CaretStyle::bottomColor());
        picture.fillRect(local, gradient);
    }
    QPainter p(viewport());
    p.setOpacity(m_blink ? m_blink->opacity() : 1.0);
    p.drawPixmap(bar.topLeft(), m_caretPicture);
}

// Colours derived from the palette are handed over at each paint, so a theme change needs no
// separate notice. A base colour with lightness below 128 counts as dark. The painting helpers end
// their own QPainter before QTextEdit opens one, as a widget can't have two active at once.
void ScriptEditor::paintEvent(QPaintEvent* event)
{
    if (m_decorations) {
        const QPalette& pal = palette();
        m_decorations->blocks().setPalette({pal.color(QPalette::Mid), pal.color(QPalette::PlaceholderText),
                                            pal.color(QPalette::Light), pal.color(QPalette::Base).lightness() < 128});
    }
    if (m_spell)
        m_spell->setColor(Theme::tokensFor(palette().color(QPalette::Base).lightness() < 128 ? ResolvedTheme::Dark
                                                                                            : ResolvedTheme::Light)
                              .destructive);
    // Under the text: the highlight is a background.
    paintSearchHighlight();
    QTextEdit::paintEvent(event);
    paintCaret();
    if (m_session && m_session->isLoaded())
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.setFont(ScriptFonts::scriptFont(m_fontSize));
    const ScreenplayLayout* layout = screenplayLayout();
    const QRectF column = layout ? layout->columnRect() : QRectF(viewport()->rect());
    const qreal x = column.left() + (layout ? layout->columnPadding() : 0) - horizontalScrollBar()->value();
    // drawText takes the baseline, so the ascent is added to place the top of the text one REM_PX
    // below the top of the document.
    p.drawText(QPointF(x, REM_PX + p.fontMetrics().ascent() - verticalScrollBar()->value()),
               QStringLiteral("Please wait..."));
}

void ScriptEditor::resizeEvent(QResizeEvent* event)
{
    // A new width rewraps every block, so the same scroll offset would show other text: opening a side
    // panel must not move the writer away from their place. The caret's block stays where it was on
    // screen when it is in view, else the block at the top of the view.
    std::optional<QTextBlock> anchor;
    qreal anchorOffset = 0;
    ScreenplayLayout* before = screenplayLayout();
    // The first resize has no valid old size, and a change of height alone rewraps nothing, so
    // neither needs an anchor.
    if (before && event->oldSize().isValid() && event->oldSize().width() != event->size().width()) {
        const QTextBlock caretBlock = textCursor().block();
        const bool caretInView = viewport()->rect().intersects(cursorRect());
        const QTextBlock block = caretInView ? caretBlock : cursorForPosition(QPoint(0, 0)).block();
        if (block.isValid()) {
            anchor = block;
            anchorOffset = before->blockBoundingRect(block).top() - verticalScrollBar()->value();
        }
    }
    QTextEdit::resizeEvent(event);
    // With the anchor block at 2000 and the view scrolled to 1800, the offset is 200. If
    // rewrapping moves the block to 2600, scrolling to 2400 puts it back at the same height on
    // screen.
    if (ScreenplayLayout* layout = screenplayLayout(); layout && anchor && anchor->isValid())
        verticalScrollBar()->setValue(qRound(layout->blockBoundingRect(*anchor).top() - anchorOffset));
    if (ScreenplayLayout* layout = screenplayLayout())
        layout->setBottomPadding(viewport()->height() / 3.0);
    if (m_decorations)
        m_decorations->pages().scheduleRun();
    m_typeahead->reposition();
}

// Has to accept the same formats that insertFromMimeData can read, since QTextEdit asks here
// whether a paste is possible.
bool ScriptEditor::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasFormat(ClipboardMime) || source->hasHtml() || source->hasText();
}

// Tries the richest form first: a Paste handler, then the editor's own blocks, then HTML, then
// plain text. A form that can't be read or holds no blocks falls through to the next, and the
// result goes in as one document update.
void ScriptEditor::insertFromMimeData(const QMimeData* source)
{
    if (!m_session || isReadOnly())
        return;
    ScreenplayDocument& doc = m_session->document();
    // The payload carries no key event, just the clipboard data. The const_cast is there because
    // the QVariant is made from a non-const pointer; handlers must treat the data as read-only.
    if (doc.commands().dispatch(Command::Paste, CommandPayload{nullptr, QVariant::fromValue(const_cast<QMimeData*>(source))}))
        return;
    std::optional<std::vector<Block>> blocks;
    bool adoptFirstKind = false;
    if (source->hasFormat(ClipboardMime)) {
        blocks = readOwnClipboardForm(source->data(ClipboardMime));
        adoptFirstKind = true;
    }
    if (!blocks && source->hasHtml()) {
        blocks = PasteConverter::htmlToBlocks(source->html());
        if (blocks->empty())
            blocks.reset();
        // Pasted paragraphs are actions, the first one too when it fills an empty element; a
        // fragment outside any paragraph (a copied word) takes the element it lands in.
        else
            adoptFirstKind = blocks->front().kind == Block::Kind::ScriptParagraph;
    }
    if (!blocks && source->hasText()) {
        // Plain text says nothing about its element kind, so the block at the cursor serves as the
        // model for the new ones.
        const Block like = DocumentBinding::readBlock(doc.blockAtCursor());
        blocks = PasteConverter::plainTextToBlocks(source->text(), like);
    }
    if (!blocks || blocks->empty())
        return;
    doc.update({}, [&](QTextCursor& cursor) { doc.insertBlocks(cursor, *blocks, adoptFirstKind); });
}

// Offers the selection twice: as the editor's own blocks, which keep their structure when pasted
// back, and as plain text with one line per block for other programs. Without a session the data
// is empty. The caller takes ownership.
QMimeData* ScriptEditor::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    if (!m_session)
        return data;
    const QTextCursor c = textCursor();
    const std::vector<Block> blocks = DocumentBinding::readRange(*document(), c.selectionStart(), c.selectionEnd());
    data->setData(ClipboardMime, ownClipboardForm(blocks));
    QStringList lines;
    for (const Block& b : blocks)
        lines << b.text(true);
    data->setText(lines.join(u'\n'));
    return data;
}

// The three drag handlers ignore their events instead of passing them to QTextEdit, whose versions
// would insert dropped content directly, outside the session's document updates.
void ScriptEditor::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void ScriptEditor::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void ScriptEditor::dropEvent(QDropEvent* event)
{
    event->ignore();
}

} // namespace lumora
