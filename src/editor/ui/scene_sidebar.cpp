/*
 * Lists the active script's scenes and outlines in document order and links that list to the
 * editor. Store signals lead to rebuild, which reads the entities, applies the order of a recent
 * drop and fills m_model; the refresh methods then bring the page, spinner and highlight in line.
 * Clicks and drops go on to m_navigation, which lives no longer than the editor's session and may
 * be null. A drop shows at once through m_provisional, and that order is given up when the store's
 * entries no longer match m_provisionalBase.
 */
#include "editor/ui/scene_sidebar.h"

#include "common/log.h"
#include "editor/editor_session.h"
#include "editor/scene_color_setter.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/scene_colors.h"
#include "editor/ui/scene_color_popover.h"
#include "editor/ui/scene_sidebar_list.h"
#include "editor/ui/script_editor.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"
#include "state/ui_store.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace lumora {

namespace {

QString tr_(const QString& key)
{
    return i18n::text(QStringLiteral("sceneSidebar"), key);
}

constexpr int kScrollMs = 250;
// New generated elements stop this far below the top of the editor.
constexpr int kGeneratedTopOffset = 32;

// The lines under the header and over the footer, painted in the theme's border colour at paint time,
// so they follow a theme change.
class EntryLine final : public QWidget {
public:
    explicit EntryLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::instance().tokens().border); }
};

// Sets the duration and a curve that slows towards the end; the caller gives the start and end
// values before each run. The parent owns the animation.
QVariantAnimation* scrollAnimation(QObject* parent)
{
    auto* a = new QVariantAnimation(parent);
    a->setDuration(kScrollMs);
    a->setEasingCurve(QEasingCurve::OutCubic);
    return a;
}

} // namespace

// Widgets come first, then the connections, then rebuild and retranslate. Those two reach into the
// list, stack, menu and labels, so they must stay at the end.
SceneSidebar::SceneSidebar(ScriptStore& store, UIStore& ui, QWidget* parent)
    : QWidget(parent), m_store(store), m_ui(ui)
{
    setObjectName(QStringLiteral("sceneSidebar"));
    setProperty("panel", true);
    setAttribute(Qt::WA_StyledBackground);
    setMinimumWidth(200);
    const ThemeTokens& t = Theme::instance().tokens();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(12, 6, 6, 6);
    head->setSpacing(6);
    auto* title = new QLabel(m_header);
    title->setObjectName(QStringLiteral("sceneSidebarTitle"));
    title->setProperty("muted", true);
    QFont small = title->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small.setWeight(QFont::DemiBold);
    small.setLetterSpacing(QFont::PercentageSpacing, 106);
    title->setFont(small);
    head->addWidget(title);
    m_headerSpinner = new Spinner(12, m_header);
    head->addWidget(m_headerSpinner);
    head->addStretch(1);
    m_menuButton = new QToolButton(m_header);
    m_menuButton->setObjectName(QStringLiteral("sceneSidebarMenu"));
    m_menuButton->setIcon(icons::icon(QStringLiteral("more_horiz"), t.mutedText));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_menuButton);
    // Ties a menu entry to the state field it shows and the setter it calls. The key is also the
    // action's object name, from which retranslate looks up the text, so a new toggle needs a
    // catalogue entry under that key.
    struct Toggle {
        const char* key;
        bool UiState::*field;
        void (UIStore::*set)(bool);
    };
    const Toggle toggles[] = {
        {"headerMenu.scrollSync", &UiState::scrollSyncEnabled, &UIStore::setScrollSyncEnabled},
        {"headerMenu.showOutlines", &UiState::showOutlinesInSidebar, &UIStore::setShowOutlinesInSidebar},
        {"headerMenu.showComments", &UiState::showSceneNotes, &UIStore::setShowSceneNotes},
    };
    for (const Toggle& toggle : toggles) {
        QAction* action = menu->addAction(QString());
        action->setCheckable(true);
        action->setObjectName(QString::fromLatin1(toggle.key));
        // Copied out of the table because the table is local to the constructor and the lambdas
        // below outlive it.
        const auto field = toggle.field;
        const auto set = toggle.set;
        connect(action, &QAction::triggered, this, [this, set](bool on) {
            // Named first: GCC 12 under -fsanitize=undefined evaluates a member used as the object of a
            // call through a member pointer on the virtual branch only and then reads it on the other
            // (a false stack-buffer-underflow under AddressSanitizer).
            UIStore& ui = m_ui;
            (ui.*set)(on);
        });
        // The check is read back from the store on opening and on modesChanged, so it follows
        // changes made elsewhere. setChecked does not emit triggered, so this does not call the
        // setter again.
        connect(menu, &QMenu::aboutToShow, action, [this, action, field] { action->setChecked(m_ui.state().*field); });
        action->setChecked(m_ui.state().*field);
        connect(&m_ui, &UIStore::modesChanged, action, [this, action, field] { action->setChecked(m_ui.state().*field); });
    }
    m_menuButton->setMenu(menu);
    head->addWidget(m_menuButton);
    column->addWidget(m_header);
    column->addWidget(new EntryLine(this));

    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    m_noScript = new QLabel(m_stack);
    m_noScript->setAlignment(Qt::AlignCenter);
    m_noScript->setWordWrap(true);
    m_noScript->setProperty("muted", true);
    m_stack->addWidget(m_noScript);

    m_loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new Spinner(16, m_loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    m_empty = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* logo = new QLabel(m_empty);
    QColor faint = t.mutedText;
    faint.setAlphaF(0.35);
    logo->setPixmap(icons::pixmap(QStringLiteral("movie"), 48, faint, devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(logo);
    auto* noScenes = new QLabel(m_empty);
    noScenes->setObjectName(QStringLiteral("noScenes"));
    noScenes->setProperty("muted", true);
    noScenes->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(noScenes);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);

    m_list = new SceneSidebarList(m_model, m_stack);
    connect(m_list, &SceneSidebarList::activated, this, &SceneSidebar::goToScene);
    connect(m_list, &SceneSidebarList::colorRequested, this, &SceneSidebar::openColorPopover);
    connect(m_list, &SceneSidebarList::contextMenuRequested, this, &SceneSidebar::openContextMenu);
    connect(m_list, &SceneSidebarList::regenerateRequested, this, &SceneSidebar::regenerate);
    // After the release, so the drag has ended before the lists change.
    connect(m_list, &SceneSidebarList::dropped, this, &SceneSidebar::dropEntry, Qt::QueuedConnection);
    // The shown order and its base are cleared as a pair, because rebuild judges the first by the
    // second.
    connect(m_list, &SceneSidebarList::dragCancelled, this, [this] {
        m_provisional.clear();
        m_provisionalBase.clear();
    });
    m_stack->addWidget(m_list);

    m_footer = new QWidget(this);
    auto* foot = new QHBoxLayout(m_footer);
    foot->setContentsMargins(12, 4, 6, 4);
    m_count = new QLabel(m_footer);
    m_count->setObjectName(QStringLiteral("sceneCount"));
    m_count->setProperty("muted", true);
    QFont countFont = m_count->font();
    countFont.setPointSizeF(countFont.pointSizeF() * 0.85);
    m_count->setFont(countFont);
    foot->addWidget(m_count);
    foot->addStretch(1);
    auto* generate = new QToolButton(m_footer);
    generate->setObjectName(QStringLiteral("generateScenes"));
    generate->setIcon(icons::icon(QStringLiteral("auto_awesome"), t.accent));
    // A missing access callback counts as no access, so the click then shows the notice instead of
    // asking for scenes.
    connect(generate, &QToolButton::clicked, this, [this] {
        if (m_aiAccess && m_aiAccess())
            Q_EMIT generateRequested();
        else
            showAiNotice();
    });
    foot->addWidget(generate);
    column->addWidget(new EntryLine(this));
    column->addWidget(m_footer);

    m_listScroll = scrollAnimation(this);
    connect(m_listScroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_list->verticalScrollBar()->setValue(v.toInt()); });
    // Unlike the list's animation this one has no handler yet: scrollEditorTo connects one for
    // each run, since the attached editor can change.
    m_editorScroll = scrollAnimation(this);

    connect(&m_store, &ScriptStore::scenesChanged, this, &SceneSidebar::rebuild);
    connect(&m_store, &ScriptStore::outlinesChanged, this, &SceneSidebar::rebuild);
    connect(&m_store, &ScriptStore::notesChanged, this, &SceneSidebar::rebuild);
    // These two alter the page and the count but not the rows, so they skip the full rebuild.
    connect(&m_store, &ScriptStore::activeScriptIdChanged, this, &SceneSidebar::refreshPanelState);
    connect(&m_store, &ScriptStore::isLoadingScriptChanged, this, &SceneSidebar::refreshPanelState);
    connect(&m_store, &ScriptStore::isCalculatingEntitiesChanged, this, &SceneSidebar::refreshHeader);
    // The navigation is told first because rebuild ends by reading its active scene for the
    // highlight. The rebuild is needed as the outline and note switches decide what the rows
    // contain.
    connect(&m_ui, &UIStore::modesChanged, this, [this] {
        if (m_navigation)
            m_navigation->setScrollSyncEnabled(m_ui.state().scrollSyncEnabled);
        rebuild();
    });
    rebuild();
    retranslate();
}

SceneSidebar::~SceneSidebar()
{
    // The navigation listens to the editor's document; it goes before anything it points at.
    m_navigation.reset();
    // Left to QWidget's destructor, the list would be deleted as a child after the members are
    // gone, m_model among them. It is deleted here while the model it was given still exists.
    delete m_list;
}

// The previous editor's connections are cut first, so a later session change or the end of that
// editor cannot rebind the panel. Null detaches the panel and leaves it without navigation.
void SceneSidebar::attachEditor(ScriptEditor* editor)
{
    disconnect(m_editorSession);
    disconnect(m_editorDestroyed);
    m_editor = editor;
    if (editor) {
        m_editorSession = connect(editor, &ScriptEditor::sessionChanged, this, &SceneSidebar::rebindSession);
        m_editorDestroyed = connect(editor, &QObject::destroyed, this, [this] { rebindSession(nullptr); });
    }
    rebindSession(editor ? editor->session() : nullptr);
}

// Replaces the navigation with one for the given session, or with none for null. Destroying the
// old one also ends its signal connections. The two refreshes at the end run in both cases, so a
// highlight or spinner from the old session does not stay behind.
void SceneSidebar::rebindSession(EditorSession* session)
{
    m_navigation.reset();
    if (session) {
        m_navigation = std::make_unique<SceneNavigation>(m_store, session->document(), session->scheduler());
        m_navigation->setScrollSyncEnabled(m_ui.state().scrollSyncEnabled);
        connect(session, &QObject::destroyed, this, [this] { m_navigation.reset(); });
        // A change of active scene is the one case that scrolls the list; the other callers of
        // refreshHighlight pass false, so a rebuild does not move the user's view.
        connect(m_navigation.get(), &SceneNavigation::activeSceneIdChanged, this, [this] { refreshHighlight(true); });
        connect(m_navigation.get(), &SceneNavigation::isSavingEntitiesChanged, this, &SceneSidebar::refreshHeader);
        connect(m_navigation.get(), &SceneNavigation::scrollToTopRequested, this,
                [this](int position) { scrollEditorTo(position, 0); });
        // The signal carries a block number while scrollEditorTo takes a character position, hence
        // the lookup. A number with no block in the document leaves the view where it is.
        connect(m_navigation.get(), &SceneNavigation::generatedBlocksInserted, this, [this](int firstBlock, int) {
            if (m_editor) {
                const QTextBlock b = m_editor->document()->findBlockByNumber(firstBlock);
                if (b.isValid())
                    scrollEditorTo(b.position(), kGeneratedTopOffset);
            }
        });
        connect(m_navigation.get(), &SceneNavigation::focusRequested, this, [this] {
            if (m_editor)
                m_editor->setFocus(Qt::OtherFocusReason);
        });
    }
    refreshHighlight(false);
    refreshHeader();
}

void SceneSidebar::setAiBusy(bool busy)
{
    m_model.setAiBusy(busy);
}

// Merges both kinds by documentOrder: scenes at 0 and 4 with outlines at 2 and 4 give scene,
// outline, scene, outline. An entry keeps its index into the store's own list, so the result must
// not be used after those lists change.
QList<SceneSidebar::Entry> SceneSidebar::currentEntries() const
{
    QList<Entry> entries;
    const QList<SceneEntity>& scenes = m_store.scenes();
    const QList<OutlineEntity>& outlines = m_store.outlines();
    entries.reserve(scenes.size() + outlines.size());
    for (qsizetype i = 0; i < scenes.size(); ++i)
        entries.append({scenes[i].id, true, scenes[i].documentOrder, i});
    for (qsizetype i = 0; i < outlines.size(); ++i)
        entries.append({outlines[i].id, false, outlines[i].documentOrder, i});
    // Stable: on equal orders the scenes stay first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.documentOrder < b.documentOrder; });
    return entries;
}

void SceneSidebar::rebuild()
{
    // The rows are about to be replaced, so a drag still holding one of them has to end first.
    m_list->cancelDrag();
    const QList<Entry> entries = currentEntries();
    // Compares ids and orders position by position, so an added, removed, moved or renumbered
    // entry counts as a change.
    auto sameBase = [&] {
        if (entries.size() != m_provisionalBase.size())
            return false;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].id != m_provisionalBase[i].id || entries[i].documentOrder != m_provisionalBase[i].documentOrder)
                return false;
        }
        return true;
    };
    // The store has moved on since the drop, so its order wins. If A(0) B(1) was dropped to show B
    // A, a store that then reports B(0) A(1) differs from the base; the provisional order goes and
    // the rows still read B A.
    if (!m_provisional.isEmpty() && !sameBase()) {
        m_provisional.clear();
        m_provisionalBase.clear();
    }

    const QHash<QString, QList<SceneListNote>> notes = notesByScene();
    const bool showOutlines = m_ui.state().showOutlinesInSidebar;
    QList<SceneListRow> rows;
    rows.reserve(entries.size());
    // A row holds either a scene or an outline, and notes go with scenes. A hidden outline is
    // skipped here but stays in the provisional order, so showing outlines again puts it back in
    // its place.
    auto add = [&](const Entry& e) {
        if (e.isScene)
            rows.append({m_store.scenes()[e.index], std::nullopt, notes.value(e.id)});
        else if (showOutlines)
            rows.append({std::nullopt, m_store.outlines()[e.index], {}});
    };
    if (m_provisional.isEmpty()) {
        for (const Entry& e : entries)
            add(e);
    } else {
        // Holds pointers into entries, which must not change until the loop below is done.
        QHash<QString, const Entry*> byId;
        for (const Entry& e : entries)
            byId.insert(e.id, &e);
        for (const QString& id : std::as_const(m_provisional)) {
            if (const Entry* e = byId.value(id))
                add(*e);
        }
    }
    // The model is filled before the refreshes, as the first reads its row count to choose a page
    // and the second looks up the active row.
    m_model.setRows(std::move(rows));
    refreshPanelState();
    refreshHighlight(false);
}

// Groups notes by scene id, and gives an empty map when notes are switched off. A note without a
// text sceneId is skipped, and so is one whose content is missing, not text or just spaces. A note
// without a text colour becomes yellow.
QHash<QString, QList<SceneListNote>> SceneSidebar::notesByScene() const
{
    QHash<QString, QList<SceneListNote>> notes;
    if (!m_ui.state().showSceneNotes)
        return notes;
    for (const Record& note : m_store.notes()) {
        if (!note.is_object() || !note.contains("sceneId") || !note["sceneId"].is_string())
            continue;
        const QString content = note.contains("content") && note["content"].is_string()
                                    ? QString::fromStdString(note["content"].get<std::string>())
                                    : QString();
        const QString color = note.contains("color") && note["color"].is_string()
                                  ? QString::fromStdString(note["color"].get<std::string>())
                                  : QStringLiteral("yellow");
        if (!content.trimmed().isEmpty())
            notes[QString::fromStdString(note["sceneId"].get<std::string>())].append({content, color});
    }
    return notes;
}

// The first state that applies wins: no script, loading, no rows, list. Rows include shown
// outlines but the count covers scenes alone, so a script with two shown outlines and no scene
// displays the list with a count of 0.
void SceneSidebar::refreshPanelState()
{
    const bool noScript = !m_store.activeScriptId();
    m_header->setVisible(!noScript);
    m_footer->setVisible(!noScript);
    if (noScript)
        m_stack->setCurrentWidget(m_noScript);
    else if (m_store.isLoadingScript())
        m_stack->setCurrentWidget(m_loading);
    else if (m_model.rowCount() == 0)
        m_stack->setCurrentWidget(m_empty);
    else
        m_stack->setCurrentWidget(m_list);
    // Set in every state, not only when the list is rebuilt: the end of a load changes no list.
    const qsizetype count = noScript || m_store.isLoadingScript() ? 0 : m_store.scenes().size();
    m_count->setText(QStringLiteral("%1 %2").arg(count).arg(tr_(QStringLiteral("footer.sceneCount"))));
    refreshHeader();
}

void SceneSidebar::refreshHeader()
{
    const bool busy = m_store.isCalculatingEntities() || (m_navigation && m_navigation->isSavingEntities());
    m_headerSpinner->setVisible(busy);
}

// With scroll sync off or no navigation the active id becomes empty, which clears the highlight.
// An active scene that has no row gives -1 and ends the method before the scrolling.
void SceneSidebar::refreshHighlight(bool scrollIntoView)
{
    const std::optional<QString> active =
        m_navigation && m_ui.state().scrollSyncEnabled ? m_navigation->activeSceneId() : std::nullopt;
    m_model.setActiveId(active);
    const int row = active ? m_model.rowOf(*active) : -1;
    if (!scrollIntoView || row < 0 || !m_list->isVisible())
        return;
    // Just enough to show the entry.
    QScrollBar* bar = m_list->verticalScrollBar();
    const QRect rect = m_list->visualRect(m_model.index(row));
    // visualRect is relative to the viewport, so the bar's value is added to get a place in the
    // whole list. With the bar at 100, a view 300 high and a row 40 high at 290, the row spans 390
    // to 430; the view ends at 400, so the target becomes 430 - 300 = 130.
    const int top = rect.top() + bar->value();
    const int bottom = top + rect.height();
    const int viewHeight = m_list->viewport()->height();
    int target = bar->value();
    if (top < target)
        target = top;
    else if (bottom > target + viewHeight)
        target = bottom - viewHeight;
    if (target == bar->value())
        return;
    // A running scroll is stopped so that the new one starts from where the list is now.
    m_listScroll->stop();
    m_listScroll->setStartValue(bar->value());
    m_listScroll->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
    m_listScroll->start();
}

QStringList SceneSidebar::entryIds() const
{
    return m_model.ids();
}

QModelIndex SceneSidebar::indexOf(const QString& id) const
{
    const int row = m_model.rowOf(id);
    return row < 0 ? QModelIndex() : m_model.index(row);
}

// The model can hold an active id that has no row, so the row is checked too; such an id is
// reported as no highlight.
std::optional<QString> SceneSidebar::highlightedId() const
{
    const std::optional<QString>& active = m_model.activeId();
    return active && m_model.rowOf(*active) >= 0 ? active : std::nullopt;
}

void SceneSidebar::goToScene(const QString& sceneId)
{
    if (m_navigation)
        m_navigation->goToScene(sceneId);
}

void SceneSidebar::scrollEditorTo(int position, int topOffset)
{
    if (!m_editor)
        return;
    QTextCursor cursor(m_editor->document());
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less. In an empty document the count is 1 and the position becomes 0.
    cursor.setPosition(std::clamp(position, 0, m_editor->document()->characterCount() - 1));
    QScrollBar* bar = m_editor->verticalScrollBar();
    // cursorRect is relative to the viewport, so the bar's value is added. With the bar at 500,
    // the cursor 300 down and an offset of 32 the target is 768, kept within the bar's range.
    const int target = std::clamp(bar->value() + m_editor->cursorRect(cursor).top() - topOffset, bar->minimum(), bar->maximum());
    m_editorScroll->stop();
    // Removes the handler of the previous run. Without this, handlers would pile up and an earlier
    // editor's bar would be moved as well.
    m_editorScroll->disconnect(this);
    // The bar can go away with its editor while the animation runs, so the handler checks it at
    // each step.
    QPointer<QScrollBar> guard(bar);
    connect(m_editorScroll, &QVariantAnimation::valueChanged, this, [guard](const QVariant& v) {
        if (guard)
            guard->setValue(v.toInt());
    });
    m_editorScroll->setStartValue(bar->value());
    m_editorScroll->setEndValue(target);
    m_editorScroll->start();
}

// The setter is optional, and colorChosen is emitted with or without it. An empty colour stands
// for no colour.
void SceneSidebar::chooseColor(const QString& id, bool isScene, const std::optional<QString>& color)
{
    if (m_colorSetter) {
        if (isScene)
            m_colorSetter->setSceneColor(id, color);
        else
            m_colorSetter->setOutlineColor(id, color);
    }
    Q_EMIT colorChosen(id, isScene, color);
}

// While the AI is busy the request is dropped without a notice. The test is repeated here because
// the list can ask directly, without passing the menu entry that is disabled in that state.
void SceneSidebar::regenerate(const QString& sceneId)
{
    if (m_model.aiBusy())
        return;
    if (m_aiAccess && m_aiAccess())
        Q_EMIT regenerateRequested(sceneId);
    else
        showAiNotice();
}

void SceneSidebar::openColorPopover(const QString& id, const QPoint& globalPos)
{
    const int row = m_model.rowOf(id);
    if (row < 0)
        return;
    const SceneListRow& entry = m_model.row(row);
    const bool isScene = entry.isScene();
    const QString title = isScene ? tr_(QStringLiteral("sceneItem.sceneColor")) : tr_(QStringLiteral("outline.outlineColor"));
    const QString none = isScene ? tr_(QStringLiteral("sceneItem.noColor")) : tr_(QStringLiteral("outline.noColor"));
    auto* popover = new SceneColorPopover(title, none, isScene ? entry.scene->color : entry.outline->color, m_list);
    popover->setObjectName(QStringLiteral("colorPopover"));
    // The id and kind are captured by value, not the row reference, because the rows can be
    // replaced while the popover is open.
    connect(popover, &SceneColorPopover::chosen, this,
            [this, id, isScene](const std::optional<QString>& c) { chooseColor(id, isScene, c); });
    popover->adjustSize();
    popover->move(globalPos);
    popover->show();
}

// Opens for scenes; an outline or an id with no row gets no menu.
void SceneSidebar::openContextMenu(const QString& id, const QPoint& globalPos)
{
    const int row = m_model.rowOf(id);
    if (row < 0 || !m_model.row(row).isScene())
        return;
    const std::optional<QString> current = m_model.row(row).scene->color;
    // Deleted when it closes: a choice rebuilds the list under it.
    auto* menu = new QMenu(m_list);
    menu->setObjectName(QStringLiteral("sceneMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSection(tr_(QStringLiteral("sceneItem.sceneColor")));
    auto* none = menu->addAction(tr_(QStringLiteral("sceneItem.noColor")));
    none->setCheckable(true);
    none->setChecked(!current);
    connect(none, &QAction::triggered, this, [this, id] { chooseColor(id, true, std::nullopt); });
    for (const QString& name : SceneColors::names()) {
        auto* action = menu->addAction(name);
        QPixmap dot(12, 12);
        dot.fill(Qt::transparent);
        QPainter dp(&dot);
        dp.setRenderHint(QPainter::Antialiasing);
        dp.setPen(Qt::NoPen);
        dp.setBrush(SceneColors::swatch(name));
        dp.drawEllipse(QRectF(1, 1, 10, 10));
        dp.end();
        action->setIcon(QIcon(dot));
        action->setCheckable(true);
        // An empty optional equals no name, so a scene without a colour has just the first entry
        // checked.
        action->setChecked(current == name);
        connect(action, &QAction::triggered, this, [this, id, name] { chooseColor(id, true, name); });
    }
    menu->addSeparator();
    auto* again = menu->addAction(tr_(QStringLiteral("sceneItem.regenerateWithAI")));
    again->setObjectName(QStringLiteral("regenerate"));
    again->setEnabled(!m_model.aiBusy());
    connect(again, &QAction::triggered, this, [this, id] { regenerate(id); });
    menu->popup(globalPos);
}

// Without a notifier nothing is shown. The text is passed as a function, so it is looked up when
// the notifier calls it.
void SceneSidebar::showAiNotice()
{
    if (m_notifier)
        m_notifier->show(ToastKind::Info, [] { return i18n::text(QStringLiteral("toasts.ai"), QStringLiteral("featuresRequireAuthorization")); });
}

// Works out the new order, shows it at once, then asks for the move in scene positions. Both ids
// must have a row in the list; a drop on itself or on an entry that has gone is ignored.
void SceneSidebar::dropEntry(const QString& id, const QString& targetId)
{
    if (id == targetId)
        return;
    QStringList before = entryIds();
    const int from = before.indexOf(id);
    const int to = before.indexOf(targetId);
    if (from < 0 || to < 0)
        return;
    // Outline entries hidden from the list keep their place among the rest of the provisional order.
    QStringList full;
    for (const Entry& e : currentEntries())
        full.append(e.id);
    // A second drop made before the store has changed builds on the order now shown, not on the
    // store's.
    if (!m_provisional.isEmpty())
        full = m_provisional;
    QStringList after = full;
    // The entry takes the target's old index, so it lands after the target when moved down and
    // before it when moved up. In A B C D, dropping A on C gives B C A D, and dropping D on B
    // gives A D B C.
    after.move(after.indexOf(id), after.indexOf(targetId));

    QSet<QString> sceneIds;
    for (const SceneEntity& s : m_store.scenes())
        sceneIds.insert(s.id);
    // Counts the scenes ahead of the entry, because the move request counts scenes and leaves
    // outlines out. In S1 O1 S2 S3, dropping S3 on O1 gives S1 S3 O1 S2, so the scene moves from 2
    // to 1.
    auto scenePosition = [&](const QStringList& list) {
        int n = 0;
        for (const QString& e : list) {
            if (e == id)
                return n;
            if (sceneIds.contains(e))
                ++n;
        }
        return -1;
    };
    const int fromIndex = sceneIds.contains(id) ? scenePosition(full) : -1;
    const int toIndex = sceneIds.contains(id) ? scenePosition(after) : -1;

    // Both must be set before rebuild, which compares the base with the store and would otherwise
    // discard the new order.
    m_provisional = after;
    m_provisionalBase = currentEntries();
    rebuild();
    // An outline has -1 here, and a scene moved just past outlines keeps its scene position;
    // neither sends a request.
    if (fromIndex >= 0 && fromIndex != toIndex) {
        // Right after the current event, so the drop finishes before the lists are rebuilt.
        QMetaObject::invokeMethod(
            this,
            [this, fromIndex, toIndex] {
                Q_EMIT sceneReorderRequested(fromIndex, toIndex);
                // Tested when the queued call runs, since the session may have ended after the
                // drop.
                if (m_navigation)
                    m_navigation->moveScene(fromIndex, toIndex);
            },
            Qt::QueuedConnection);
    }
}

void SceneSidebar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Finds the labels by the object names given in the constructor and uses them without a null
// check, so a name must be changed in both places.
void SceneSidebar::retranslate()
{
    findChild<QLabel*>(QStringLiteral("sceneSidebarTitle"))->setText(QLocale().toUpper(tr_(QStringLiteral("header"))));
    for (QAction* action : m_menuButton->menu()->actions())
        action->setText(tr_(action->objectName()));
    m_noScript->setText(tr_(QStringLiteral("emptyState.noScript")));
    findChild<QLabel*>(QStringLiteral("noScenes"))->setText(tr_(QStringLiteral("emptyState.noScenes")));
    findChild<QToolButton*>(QStringLiteral("generateScenes"))->setToolTip(tr_(QStringLiteral("footer.generateWithAI")));
    // The footer count contains a translated word, so it has to be set again as well.
    refreshPanelState();
    // The rows paint their own hints (colour, AI) from the catalogue.
    m_list->viewport()->update();
}

} // namespace lumora
