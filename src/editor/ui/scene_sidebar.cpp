#include "editor/ui/scene_sidebar.h"

#include "common/log.h"
#include "editor/editor_session.h"
#include "editor/scene_color_setter.h"
#include "editor/scene_navigation.h"
#include "editor/script_store.h"
#include "editor/ui/scene_sidebar_entries.h"
#include "editor/ui/script_editor.h"
#include "kit/i18n.h"
#include "kit/notifier.h"
#include "kit/ui/icons.h"
#include "kit/ui/spinner.h"
#include "kit/ui/theme.h"
#include "state/ui_store.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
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

constexpr int kDragThreshold = 8;
constexpr int kScrollMs = 250;
// New generated elements stop this far below the top of the editor.
constexpr int kGeneratedTopOffset = 32;

// The line under each entry, painted in the theme's border colour at paint time, so it follows a theme
// change and costs no style sheet of its own (one per line made a long list slow to build).
class EntryLine final : public QWidget {
public:
    explicit EntryLine(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::instance().tokens().border); }
};

QVariantAnimation* scrollAnimation(QObject* parent)
{
    auto* a = new QVariantAnimation(parent);
    a->setDuration(kScrollMs);
    a->setEasingCurve(QEasingCurve::OutCubic);
    return a;
}

} // namespace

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
    auto* title = new QLabel(tr_(QStringLiteral("header")).toUpper(), m_header);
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
        QAction* action = menu->addAction(tr_(QString::fromLatin1(toggle.key)));
        action->setCheckable(true);
        action->setObjectName(QString::fromLatin1(toggle.key));
        const auto field = toggle.field;
        const auto set = toggle.set;
        connect(action, &QAction::triggered, this, [this, set](bool on) {
            // Named first: GCC 12 under -fsanitize=undefined evaluates a member used as the object of a
            // call through a member pointer on the virtual branch only and then reads it on the other
            // (a false stack-buffer-underflow under AddressSanitizer).
            UIStore& ui = m_ui;
            (ui.*set)(on);
        });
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

    m_noScript = new QLabel(tr_(QStringLiteral("emptyState.noScript")), m_stack);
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
    auto* noScenes = new QLabel(tr_(QStringLiteral("emptyState.noScenes")), m_empty);
    noScenes->setObjectName(QStringLiteral("noScenes"));
    noScenes->setProperty("muted", true);
    noScenes->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(noScenes);
    emptyColumn->addStretch(1);
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_list->setObjectName(QStringLiteral("sceneList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);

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
    generate->setToolTip(tr_(QStringLiteral("footer.generateWithAI")));
    connect(generate, &QToolButton::clicked, this, [this] {
        Q_EMIT generateRequested();
        showAiNotice();
    });
    foot->addWidget(generate);
    column->addWidget(new EntryLine(this));
    column->addWidget(m_footer);

    m_listScroll = scrollAnimation(this);
    connect(m_listScroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
    m_editorScroll = scrollAnimation(this);

    connect(&m_store, &ScriptStore::scenesChanged, this, &SceneSidebar::rebuild);
    connect(&m_store, &ScriptStore::outlinesChanged, this, &SceneSidebar::rebuild);
    connect(&m_store, &ScriptStore::notesChanged, this, &SceneSidebar::rebuild);
    connect(&m_store, &ScriptStore::activeScriptIdChanged, this, &SceneSidebar::refreshPanelState);
    connect(&m_store, &ScriptStore::isLoadingScriptChanged, this, &SceneSidebar::refreshPanelState);
    connect(&m_store, &ScriptStore::isCalculatingEntitiesChanged, this, &SceneSidebar::refreshHeader);
    connect(&m_ui, &UIStore::modesChanged, this, [this] {
        if (m_navigation)
            m_navigation->setScrollSyncEnabled(m_ui.state().scrollSyncEnabled);
        rebuild();
    });
    rebuild();
}

SceneSidebar::~SceneSidebar()
{
    // The navigation listens to the editor's document; it goes before anything it points at.
    m_navigation.reset();
}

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

void SceneSidebar::rebindSession(EditorSession* session)
{
    m_navigation.reset();
    if (session) {
        m_navigation = std::make_unique<SceneNavigation>(m_store, session->document(), session->scheduler());
        m_navigation->setScrollSyncEnabled(m_ui.state().scrollSyncEnabled);
        connect(session, &QObject::destroyed, this, [this] { m_navigation.reset(); });
        connect(m_navigation.get(), &SceneNavigation::activeSceneIdChanged, this, [this] { refreshHighlight(true); });
        connect(m_navigation.get(), &SceneNavigation::isSavingEntitiesChanged, this, &SceneSidebar::refreshHeader);
        connect(m_navigation.get(), &SceneNavigation::scrollToTopRequested, this,
                [this](int position) { scrollEditorTo(position, 0); });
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
    if (m_aiBusy == busy)
        return;
    m_aiBusy = busy;
    rebuild();
}

QList<SceneSidebar::Entry> SceneSidebar::currentEntries() const
{
    QList<Entry> entries;
    for (const SceneEntity& s : m_store.scenes())
        entries.append({s.id, true, s.documentOrder});
    for (const OutlineEntity& o : m_store.outlines())
        entries.append({o.id, false, o.documentOrder});
    // Stable: on equal orders the scenes stay first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.documentOrder < b.documentOrder; });
    return entries;
}

void SceneSidebar::rebuild()
{
    finishDrag(false);
    const QList<Entry> entries = currentEntries();
    auto sameBase = [&] {
        if (entries.size() != m_provisionalBase.size())
            return false;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].id != m_provisionalBase[i].id || entries[i].documentOrder != m_provisionalBase[i].documentOrder)
                return false;
        }
        return true;
    };
    if (!m_provisional.isEmpty() && !sameBase()) {
        m_provisional.clear();
        m_provisionalBase.clear();
    }

    QHash<QString, const SceneEntity*> scenes;
    for (const SceneEntity& s : m_store.scenes())
        scenes.insert(s.id, &s);
    QHash<QString, const OutlineEntity*> outlines;
    for (const OutlineEntity& o : m_store.outlines())
        outlines.insert(o.id, &o);
    const QHash<QString, QList<SceneSidebarEntry::Note>> notes = notesByScene();

    QStringList order;
    if (!m_provisional.isEmpty()) {
        order = m_provisional;
    } else {
        for (const Entry& e : entries)
            order.append(e.id);
    }

    // What each row shows; a row that shows the same as before is kept, widget and all, so a change of
    // one scene rebuilds one row, not the list.
    const bool showOutlines = m_ui.state().showOutlinesInSidebar;
    QList<BuiltRow> wanted;
    int fresh = 0;
    for (const QString& id : std::as_const(order)) {
        BuiltRow want;
        if (const SceneEntity* s = scenes.value(id)) {
            want.scene = *s;
            want.notes = notes.value(id);
            want.aiBusy = m_aiBusy;
        } else if (const OutlineEntity* o = outlines.value(id)) {
            if (!showOutlines)
                continue;
            want.outline = *o;
        } else {
            continue;
        }
        const auto kept = m_built.constFind(id);
        if (kept != m_built.cend() && kept->showsTheSameAs(want)) {
            want.row = kept->row;
            want.line = kept->line;
        } else {
            ++fresh;
        }
        wanted.append(std::move(want));
    }

    bool sameOrder = wanted.size() == m_rows.size();
    for (int i = 0; sameOrder && i < wanted.size(); ++i)
        sameOrder = m_rows[i]->entryId() == (wanted[i].scene ? wanted[i].scene->id : wanted[i].outline->id);
    if (sameOrder)
        replaceChangedRows(wanted);
    else
        relayRows(wanted, fresh);
    refreshPanelState();
    refreshHighlight(false);
}

QHash<QString, QList<SceneSidebarEntry::Note>> SceneSidebar::notesByScene() const
{
    QHash<QString, QList<SceneSidebarEntry::Note>> notes;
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

// The same entries in the same order: only the rows that show something else are swapped, in place.
void SceneSidebar::replaceChangedRows(QList<BuiltRow>& wanted)
{
    for (int i = 0; i < wanted.size(); ++i) {
        BuiltRow& row = wanted[i];
        if (row.row)
            continue;
        SceneSidebarEntry* old = m_rows[i];
        row.line = m_built.value(old->entryId()).line;
        makeRow(row);
        delete m_listLayout->replaceWidget(old, row.row);
        m_rows[i] = row.row;
        retire(old);
    }
    m_built.clear();
    for (const BuiltRow& row : std::as_const(wanted))
        m_built.insert(row.row->entryId(), row);
}

void SceneSidebar::relayRows(QList<BuiltRow>& wanted, int fresh)
{
    m_rows.clear();
    while (m_listLayout->count() > 1)
        delete m_listLayout->takeAt(0);
    // New rows are made while the list is hidden: each one added to a shown list would be shown and
    // laid out on its own, which makes a long list quadratic to build.
    const bool hideWhileBuilding = fresh > 16 && m_list->isVisible();
    if (hideWhileBuilding)
        m_list->hide();
    QHash<QString, BuiltRow> built;
    int at = 0;
    for (BuiltRow& row : wanted) {
        if (!row.row)
            makeRow(row);
        m_listLayout->insertWidget(at++, row.row);
        m_listLayout->insertWidget(at++, row.line);
        m_rows.append(row.row);
        built.insert(row.row->entryId(), row);
    }
    for (const BuiltRow& old : std::as_const(m_built)) {
        const auto kept = built.constFind(old.row->entryId());
        if (kept != built.cend() && kept->row == old.row)
            continue; // kept rows keep their lines too
        retire(old.row);
        retire(old.line);
    }
    m_built = std::move(built);
    if (hideWhileBuilding)
        m_list->show();
}

// Later, not now: a rebuild can come from inside an entry's own event (a colour chosen from its menu).
void SceneSidebar::retire(QWidget* widget)
{
    widget->hide();
    widget->removeEventFilter(this);
    widget->deleteLater();
}

void SceneSidebar::makeRow(BuiltRow& row)
{
    row.row = row.scene ? new SceneSidebarEntry(*row.scene, row.notes, row.aiBusy, m_list)
                        : new SceneSidebarEntry(*row.outline, m_list);
    if (!row.line)
        row.line = new EntryLine(m_list);
    SceneSidebarEntry* entry = row.row;
    connect(entry, &SceneSidebarEntry::activated, this, &SceneSidebar::goToScene);
    const bool isScene = entry->isScene();
    connect(entry, &SceneSidebarEntry::colorChosen, this,
            [this, isScene](const QString& entryId, const std::optional<QString>& c) { chooseColor(entryId, isScene, c); });
    connect(entry, &SceneSidebarEntry::regenerateRequested, this, [this](const QString& sceneId) {
        Q_EMIT regenerateRequested(sceneId);
        showAiNotice();
    });
    entry->installEventFilter(this);
}

void SceneSidebar::refreshPanelState()
{
    const bool noScript = !m_store.activeScriptId();
    m_header->setVisible(!noScript);
    m_footer->setVisible(!noScript);
    if (noScript)
        m_stack->setCurrentWidget(m_noScript);
    else if (m_store.isLoadingScript())
        m_stack->setCurrentWidget(m_loading);
    else if (m_rows.isEmpty())
        m_stack->setCurrentWidget(m_empty);
    else
        m_stack->setCurrentWidget(m_scroll);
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

void SceneSidebar::refreshHighlight(bool scrollIntoView)
{
    const std::optional<QString> active =
        m_navigation && m_ui.state().scrollSyncEnabled ? m_navigation->activeSceneId() : std::nullopt;
    SceneSidebarEntry* shown = nullptr;
    for (SceneSidebarEntry* row : std::as_const(m_rows)) {
        const bool on = active && row->isScene() && row->entryId() == *active;
        row->setActive(on);
        if (on)
            shown = row;
    }
    if (!scrollIntoView || !shown || !m_scroll->isVisible())
        return;
    // Just enough to show the entry.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int top = shown->y();
    const int bottom = top + shown->height();
    const int viewHeight = m_scroll->viewport()->height();
    int target = bar->value();
    if (top < target)
        target = top;
    else if (bottom > target + viewHeight)
        target = bottom - viewHeight;
    if (target == bar->value())
        return;
    m_listScroll->stop();
    m_listScroll->setStartValue(bar->value());
    m_listScroll->setEndValue(std::clamp(target, bar->minimum(), bar->maximum()));
    m_listScroll->start();
}

QStringList SceneSidebar::entryIds() const
{
    QStringList ids;
    for (SceneSidebarEntry* row : m_rows)
        ids.append(row->entryId());
    return ids;
}

SceneSidebarEntry* SceneSidebar::entry(const QString& id) const
{
    for (SceneSidebarEntry* row : m_rows) {
        if (row->entryId() == id)
            return row;
    }
    return nullptr;
}

std::optional<QString> SceneSidebar::highlightedId() const
{
    for (SceneSidebarEntry* row : m_rows) {
        if (row->isActive())
            return row->entryId();
    }
    return std::nullopt;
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
    cursor.setPosition(std::clamp(position, 0, m_editor->document()->characterCount() - 1));
    QScrollBar* bar = m_editor->verticalScrollBar();
    const int target = std::clamp(bar->value() + m_editor->cursorRect(cursor).top() - topOffset, bar->minimum(), bar->maximum());
    m_editorScroll->stop();
    m_editorScroll->disconnect(this);
    QPointer<QScrollBar> guard(bar);
    connect(m_editorScroll, &QVariantAnimation::valueChanged, this, [guard](const QVariant& v) {
        if (guard)
            guard->setValue(v.toInt());
    });
    m_editorScroll->setStartValue(bar->value());
    m_editorScroll->setEndValue(target);
    m_editorScroll->start();
}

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

void SceneSidebar::showAiNotice()
{
    // The generator needs a signed-in account, and accounts are not part of this build yet.
    if (m_notifier)
        m_notifier->info(i18n::text(QStringLiteral("toasts.ai"), QStringLiteral("featuresRequireAuthorization")));
}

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
    if (!m_provisional.isEmpty())
        full = m_provisional;
    QStringList after = full;
    after.move(after.indexOf(id), after.indexOf(targetId));

    QSet<QString> sceneIds;
    for (const SceneEntity& s : m_store.scenes())
        sceneIds.insert(s.id);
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

    m_provisional = after;
    m_provisionalBase = currentEntries();
    rebuild();
    if (fromIndex >= 0 && fromIndex != toIndex) {
        // Right after the current event, so the drop finishes before the lists are rebuilt.
        QMetaObject::invokeMethod(
            this,
            [this, fromIndex, toIndex] {
                Q_EMIT sceneReorderRequested(fromIndex, toIndex);
                if (m_navigation)
                    m_navigation->moveScene(fromIndex, toIndex);
            },
            Qt::QueuedConnection);
    }
}

bool SceneSidebar::eventFilter(QObject* watched, QEvent* event)
{
    auto* row = qobject_cast<SceneSidebarEntry*>(watched);
    if (!row)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressed = row;
            m_pressPos = e->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->globalPosition().toPoint();
        if (m_dragged) {
            moveDrag(pos);
            return true;
        }
        if (m_pressed && (e->buttons() & Qt::LeftButton) && (pos - m_pressPos).manhattanLength() >= kDragThreshold) {
            startDrag(m_pressed, pos);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = nullptr;
        if (m_dragged) {
            finishDrag(true);
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (m_dragged && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            finishDrag(false);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SceneSidebar::startDrag(SceneSidebarEntry* entry, const QPoint& globalPos)
{
    m_dragged = entry;
    m_dragGhost = new QLabel(m_list);
    // Window opacity means nothing to a child widget, and the shadow takes the one graphics effect:
    // the copy is drawn 90 % opaque into its own picture instead.
    const QPixmap picture = entry->grab();
    QPixmap faded(picture.size());
    faded.setDevicePixelRatio(picture.devicePixelRatio());
    faded.fill(Qt::transparent);
    {
        QPainter painter(&faded);
        painter.setOpacity(0.9);
        painter.drawPixmap(0, 0, picture);
    }
    m_dragGhost->setPixmap(faded);
    auto* shadow = new QGraphicsDropShadowEffect(m_dragGhost);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_dragGhost->setGraphicsEffect(shadow);
    m_dragGhost->setGeometry(entry->geometry());
    m_dragGhost->show();
    m_dragGhost->raise();
    m_dragOffsetY = m_list->mapFromGlobal(globalPos).y() - entry->y();
    entry->setDragged(true);
    entry->grabMouse();
    entry->setFocus();
}

void SceneSidebar::moveDrag(const QPoint& globalPos)
{
    if (!m_dragGhost)
        return;
    // Vertical only: the copy keeps its column.
    const int y = m_list->mapFromGlobal(globalPos).y() - m_dragOffsetY;
    m_dragGhost->move(m_dragGhost->x(), std::clamp(y, 0, std::max(0, m_list->height() - m_dragGhost->height())));
}

QString SceneSidebar::nearestTarget() const
{
    if (!m_dragGhost || !m_dragged)
        return {};
    const int centre = m_dragGhost->geometry().center().y();
    bool seenScene = false;
    QString best;
    int bestDistance = INT_MAX;
    for (SceneSidebarEntry* row : m_rows) {
        seenScene = seenScene || row->isScene();
        // Outline entries in front of the first scene are no place for a scene.
        if (m_dragged->isScene() && !row->isScene() && !seenScene)
            continue;
        const int d = std::abs(row->geometry().center().y() - centre);
        if (d < bestDistance) {
            bestDistance = d;
            best = row->entryId();
        }
    }
    return best;
}

void SceneSidebar::finishDrag(bool drop)
{
    if (!m_dragged) {
        if (!drop) {
            delete m_dragGhost;
            m_dragGhost = nullptr;
        }
        return;
    }
    const QString id = m_dragged->entryId();
    const QString target = drop ? nearestTarget() : QString();
    m_dragged->releaseMouse();
    m_dragged->setDragged(false);
    m_dragged = nullptr;
    m_pressed = nullptr;
    delete m_dragGhost;
    m_dragGhost = nullptr;
    if (!drop) {
        m_provisional.clear();
        m_provisionalBase.clear();
        return;
    }
    if (!target.isEmpty() && target != id)
        QMetaObject::invokeMethod(this, [this, id, target] { dropEntry(id, target); }, Qt::QueuedConnection);
}

} // namespace lumora
