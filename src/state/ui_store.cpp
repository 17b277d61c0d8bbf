/*
 * Holds the interface state, tells listeners about changes and writes the lasting part to the
 * preferences record. Most setters go through assign(), which drops equal values, then announce(),
 * then savePreferences() when the field is a saved one; panels, drawers, dialogs and views skip
 * the last step. A save writes the whole state for the current user, and only once
 * preferencesLoaded is true. Edits to the order lists are held back in m_pendingOrder and reach
 * the state and the record after a delay. Loading fills the state first and emits signals
 * afterwards.
 */
#include "state/ui_store.h"

#include "common/clock.h"
#include "common/constants.h"
#include "common/log.h"
#include "state/shortcuts_store.h"
#include "storage/preferences_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumora {

namespace {

const QString TAG = QStringLiteral("UIStore");

constexpr qint64 ORDER_DELAY_MS = 300;
constexpr double TIMELINE_ZOOM_STEP = 0.25;
constexpr double MIN_TIMELINE_ZOOM = 1;
constexpr double MAX_TIMELINE_ZOOM = 10;
constexpr double DEFAULT_MAIN_SIDEBAR_WIDTH = 13;
constexpr double DEFAULT_SCENE_SIDEBAR_WIDTH = 20;
constexpr double MAX_WIDTH_PERCENT = 100;

// The saved flags under their record names, with the value a record without the field restores.
struct SavedFlag {
    // Each row ties a record field to a state member. Saving and loading walk the same table, so a
    // flag added here takes part in both.
    const char* field;
    bool UiState::*member;
    bool whenAbsent;
};
const SavedFlag SAVED_FLAGS[] = {
    {"showMainSidebar", &UiState::showMainSidebar, true},
    {"showSceneSidebar", &UiState::showSceneSidebar, true},
    {"scrollSyncEnabled", &UiState::scrollSyncEnabled, true},
    {"showSceneNotes", &UiState::showSceneNotes, true},
    {"showOutlinesInSidebar", &UiState::showOutlinesInSidebar, true},
    {"focusModeEnabled", &UiState::focusModeEnabled, false},
    {"paginationEnabled", &UiState::paginationEnabled, false},
    {"commentingModeEnabled", &UiState::commentingModeEnabled, false},
    {"outlineVisible", &UiState::outlineVisible, true},
    {"lockScriptToolbar", &UiState::lockScriptToolbar, true},
    {"privateSectionOpen", &UiState::privateOpen, true},
    {"publicSectionOpen", &UiState::publicOpen, true},
};

// The expanded-node lists under their record names; a record without one restores it empty.
struct SavedList {
    const char* field;
    QStringList UiState::*member;
};
const SavedList SAVED_LISTS[] = {
    {"openProjectIds", &UiState::openProjects},     {"openScriptIds", &UiState::openScripts},
    {"openSceneIds", &UiState::openScenes},         {"openCharacterIds", &UiState::openCharacters},
    {"openLocationIds", &UiState::openLocations},   {"openPropIds", &UiState::openProps},
};

// Starts from an explicit array, so an empty list is still written as an array.
Record idArray(const QStringList& ids)
{
    Record array = Record::array();
    for (const QString& id : ids)
        array.push_back(id);
    return array;
}

Record optionalText(const std::optional<QString>& text)
{
    // A null member removes the field from the stored record, so "none" really leaves it absent.
    return text ? Record(*text) : Record(nullptr);
}

// A stored width: 0, absent, mistyped or not a real percentage reads as the default.
double storedWidth(const Record& stored, const char* field, double fallback)
{
    const double width = numberField(stored, field, 0);
    if (!std::isfinite(width) || width <= 0)
        return fallback;
    // Widths are percentages: with a fallback of 13, a stored 250 reads as 100 and a stored -5 as
    // 13.
    return std::min(width, MAX_WIDTH_PERCENT);
}

int storedFontSize(const Record& stored)
{
    const double size = numberField(stored, "editorFontSize", 0);
    // 0 stands for a field that is absent or mistyped. A negative size is not replaced by the
    // default but raised to MIN_FONT_SIZE by the clamp below, which works on the rounded value.
    if (!std::isfinite(size) || size == 0)
        return DEFAULT_FONT_SIZE;
    return std::clamp(int(std::lround(size)), MIN_FONT_SIZE, MAX_FONT_SIZE);
}

// Treats empty text as no value, so an empty script id or shortcut text is handled like a missing
// one.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// Both helpers call back into this store: the order delay applies the pending order after 300 ms,
// and the retry repeats a failed save.
UIStore::UIStore(Dependencies deps, QObject* parent)
    : QObject(parent),
      m_deps(deps),
      m_orderDelay(deps.scheduler, ORDER_DELAY_MS, [this] { applyPendingOrder(); }),
      m_saveRetry(deps.scheduler, [this] { savePreferences(); }, SAVE_RETRY_FIRST_DELAY, SAVE_RETRY_MAX_DELAY)
{
}

// ---- change helpers ----

template <typename T>
bool UIStore::assign(T& field, const T& value)
{
    // The result tells callers whether to announce or save. Setting a value that is already there
    // therefore causes no signal and no write, which also stops two-way connections from looping.
    if (field == value)
        return false;
    field = value;
    return true;
}

void UIStore::announce(Signal signal)
{
    // The specific signal comes first, then the general one, so a listener to changed() alone
    // still hears of it. Only signals without arguments fit here; setters whose signal carries a
    // value emit it by hand.
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}

// For fields that belong to the preferences record. The signals go out before the write, so
// directly connected slots have run by the time the record is built.
template <typename T>
void UIStore::setAndSave(T& field, const T& value, Signal signal)
{
    if (!assign(field, value))
        return;
    announce(signal);
    savePreferences();
}

// For fields that last only for the session, or that must not cause a write by themselves.
template <typename T>
void UIStore::setOnly(T& field, const T& value, Signal signal)
{
    if (assign(field, value))
        announce(signal);
}

// ---- layout ----

void UIStore::setShowMainSidebar(bool show) { setAndSave(m_state.showMainSidebar, show, &UIStore::layoutChanged); }
void UIStore::setShowSceneSidebar(bool show) { setAndSave(m_state.showSceneSidebar, show, &UIStore::layoutChanged); }

void UIStore::setMainSidebarWidth(double percent)
{
    // NaN and infinities are ignored altogether. NaN would pass through the clamp and, as it never
    // equals itself, count as a change on each call.
    if (std::isfinite(percent))
        setAndSave(m_state.mainSidebarWidth, std::clamp(percent, 0.0, MAX_WIDTH_PERCENT), &UIStore::layoutChanged);
}

void UIStore::setSceneSidebarWidth(double percent)
{
    if (std::isfinite(percent))
        setAndSave(m_state.sceneSidebarWidth, std::clamp(percent, 0.0, MAX_WIDTH_PERCENT), &UIStore::layoutChanged);
}

void UIStore::setLayout(bool showMainSidebar, bool showSceneSidebar)
{
    // Both fields are assigned before either result is tested, so a change to both gives one
    // announcement and one write.
    const bool main = assign(m_state.showMainSidebar, showMainSidebar);
    const bool scene = assign(m_state.showSceneSidebar, showSceneSidebar);
    if (!main && !scene)
        return;
    announce(&UIStore::layoutChanged);
    savePreferences();
}

void UIStore::setShowHistoryPanel(bool show) { setOnly(m_state.showHistoryPanel, show, &UIStore::layoutChanged); }
void UIStore::toggleHistoryPanel() { setShowHistoryPanel(!m_state.showHistoryPanel); }
void UIStore::setShowTimelinePanel(bool show) { setOnly(m_state.showTimelinePanel, show, &UIStore::layoutChanged); }
void UIStore::toggleTimelinePanel() { setShowTimelinePanel(!m_state.showTimelinePanel); }

void UIStore::zoomTimelineIn()
{
    // At the upper limit, 10 + 0.25 is cut back to 10, which equals the current value, so further
    // calls emit nothing.
    setOnly(m_state.timelineZoomLevel, std::min(MAX_TIMELINE_ZOOM, m_state.timelineZoomLevel + TIMELINE_ZOOM_STEP),
            &UIStore::layoutChanged);
}

void UIStore::zoomTimelineOut()
{
    setOnly(m_state.timelineZoomLevel, std::max(MIN_TIMELINE_ZOOM, m_state.timelineZoomLevel - TIMELINE_ZOOM_STEP),
            &UIStore::layoutChanged);
}

// ---- tree expansion ----

void UIStore::toggleIn(QStringList& list, const QString& id)
{
    // removeAll() returns how many entries it took out; 0 means the id was not listed and is now
    // added. Either way the list has changed, so no comparison is needed before announcing.
    if (list.removeAll(id) == 0)
        list.append(id);
    announce(&UIStore::treeStateChanged);
    savePreferences();
}

QStringList& UIStore::openList(Node node)
{
    // Reuses the const overload to keep a single node-to-list mapping. Casting const away is valid
    // because this overload runs on a non-const store.
    return const_cast<QStringList&>(std::as_const(*this).openList(node));
}

const QStringList& UIStore::openList(Node node) const
{
    switch (node) {
    case Node::Project:
        return m_state.openProjects;
    case Node::Script:
        return m_state.openScripts;
    case Node::Scenes:
        return m_state.openScenes;
    case Node::Characters:
        return m_state.openCharacters;
    case Node::Locations:
        return m_state.openLocations;
    case Node::Props:
        // Props leaves the switch and takes the return below, which also gives the function a
        // result on every path.
        break;
    }
    return m_state.openProps;
}

void UIStore::toggleProject(const QString& id) { toggle(Node::Project, id); }
void UIStore::toggleScript(const QString& id) { toggle(Node::Script, id); }
void UIStore::toggleScenes(const QString& scriptId) { toggle(Node::Scenes, scriptId); }
void UIStore::toggleCharacters(const QString& scriptId) { toggle(Node::Characters, scriptId); }
void UIStore::toggleLocations(const QString& scriptId) { toggle(Node::Locations, scriptId); }
void UIStore::toggleProps(const QString& scriptId) { toggle(Node::Props, scriptId); }
bool UIStore::isOpen(Node node, const QString& id) const { return openList(node).contains(id); }
void UIStore::toggle(Node node, const QString& id) { toggleIn(openList(node), id); }

void UIStore::setPrivateOpen(bool open) { setAndSave(m_state.privateOpen, open, &UIStore::treeStateChanged); }
void UIStore::setPublicOpen(bool open) { setAndSave(m_state.publicOpen, open, &UIStore::treeStateChanged); }

void UIStore::initializeOpenProjects(const QStringList& ids)
{
    // Does not write by itself; the list reaches the record with the next save, since each save
    // covers the whole state.
    setOnly(m_state.openProjects, ids, &UIStore::treeStateChanged);
}

// ---- modes ----

void UIStore::setScrollSyncEnabled(bool on) { setAndSave(m_state.scrollSyncEnabled, on, &UIStore::modesChanged); }
void UIStore::toggleScrollSync() { setScrollSyncEnabled(!m_state.scrollSyncEnabled); }
void UIStore::setShowSceneNotes(bool on) { setAndSave(m_state.showSceneNotes, on, &UIStore::modesChanged); }
void UIStore::toggleShowSceneNotes() { setShowSceneNotes(!m_state.showSceneNotes); }
void UIStore::setShowOutlinesInSidebar(bool on)
{
    setAndSave(m_state.showOutlinesInSidebar, on, &UIStore::modesChanged);
}
void UIStore::toggleShowOutlinesInSidebar() { setShowOutlinesInSidebar(!m_state.showOutlinesInSidebar); }
void UIStore::setFocusModeEnabled(bool on) { setAndSave(m_state.focusModeEnabled, on, &UIStore::modesChanged); }
void UIStore::toggleFocusMode() { setFocusModeEnabled(!m_state.focusModeEnabled); }
void UIStore::setPaginationEnabled(bool on) { setAndSave(m_state.paginationEnabled, on, &UIStore::modesChanged); }
void UIStore::togglePagination() { setPaginationEnabled(!m_state.paginationEnabled); }
void UIStore::setCommentingModeEnabled(bool on)
{
    setAndSave(m_state.commentingModeEnabled, on, &UIStore::modesChanged);
}
void UIStore::toggleCommentingMode() { setCommentingModeEnabled(!m_state.commentingModeEnabled); }
void UIStore::setOutlineVisible(bool on) { setAndSave(m_state.outlineVisible, on, &UIStore::modesChanged); }
void UIStore::toggleOutlineVisible() { setOutlineVisible(!m_state.outlineVisible); }

void UIStore::setEditorFontSize(int px)
{
    // The clamp comes before the comparison: asking for a size beyond the maximum while already at
    // the maximum changes nothing and emits nothing.
    if (!assign(m_state.editorFontSize, std::clamp(px, MIN_FONT_SIZE, MAX_FONT_SIZE)))
        return;
    Q_EMIT editorFontSizeChanged(m_state.editorFontSize);
    Q_EMIT changed();
    savePreferences();
}

void UIStore::setLockScriptToolbar(bool on)
{
    const bool lockChanged = assign(m_state.lockScriptToolbar, on);
    // Changing the setting also ends a temporary lock. That lock is not part of the record, so if
    // it alone changed, listeners are told but nothing is written.
    const bool lockedChanged = assign(m_state.isToolbarLocked, false);
    if (lockedChanged || lockChanged)
        announce(&UIStore::toolbarChanged);
    if (lockChanged)
        savePreferences();
}

void UIStore::setToolbarLocked(bool locked) { setOnly(m_state.isToolbarLocked, locked, &UIStore::toolbarChanged); }

void UIStore::resetEditorSettings()
{
    // Each setter compares, announces and saves on its own, so settings already at these values
    // cause no signal or write.
    setEditorFontSize(DEFAULT_FONT_SIZE);
    setPaginationEnabled(false);
    setOutlineVisible(true);
    setFocusModeEnabled(false);
    setCommentingModeEnabled(false);
    setScrollSyncEnabled(true);
    setShowSceneNotes(true);
    setShowOutlinesInSidebar(true);
    setLockScriptToolbar(true);
}

// ---- drawers ----

void UIStore::setMobileMainSidebarOpen(bool open)
{
    setOnly(m_state.mobileMainSidebarOpen, open, &UIStore::layoutChanged);
}
void UIStore::setMobileSceneSidebarOpen(bool open)
{
    setOnly(m_state.mobileSceneSidebarOpen, open, &UIStore::layoutChanged);
}
void UIStore::setMobileHistoryPanelOpen(bool open)
{
    setOnly(m_state.mobileHistoryPanelOpen, open, &UIStore::layoutChanged);
}

void UIStore::closeMobileSidebars()
{
    // The results are kept in variables because joining the calls with || would stop at the first
    // drawer that was open and leave the others open.
    const bool main = assign(m_state.mobileMainSidebarOpen, false);
    const bool scene = assign(m_state.mobileSceneSidebarOpen, false);
    const bool history = assign(m_state.mobileHistoryPanelOpen, false);
    if (main || scene || history)
        announce(&UIStore::layoutChanged);
}

// ---- routing ----

void UIStore::setView(View view)
{
    if (assign(m_state.currentView, view)) {
        Q_EMIT viewChanged(view);
        Q_EMIT changed();
    }
    // Runs even when the view stays the same, so choosing the current view again still closes the
    // drawers.
    closeMobileSidebars();
}

void UIStore::navigateTo(View view)
{
    if (m_state.currentView == view)
        return;
    // The hook runs while currentView still holds the old view. The other navigation methods call
    // setView() directly and do not run it.
    if (view != View::Script && m_onLeaveScriptView)
        m_onLeaveScriptView();
    setView(view);
}

void UIStore::navigateToEntityViewer(View view, const QString& scriptId)
{
    if (view != View::Scenes && view != View::Characters && view != View::Locations) {
        log::warn(TAG, QStringLiteral("Not an entity viewer: ") + viewName(view));
        return;
    }
    // The script id is stored before the view switches, so a slot on viewChanged already finds it.
    // If the viewer is open already, changed() is the only sign of a new script. The explicit
    // optional is needed because assign() deduces one type from both arguments.
    if (assign(m_state.entityViewerScriptId, std::optional<QString>(scriptId)))
        Q_EMIT changed();
    setView(view);
}

void UIStore::navigateToProject(const QString& projectId)
{
    if (assign(m_state.projectViewerId, std::optional<QString>(projectId)))
        Q_EMIT changed();
    setView(View::Project);
}

void UIStore::navigateToScript() { setView(View::Script); }

// ---- preferences record ----

Record UIStore::preferencesRecord() const
{
    // Needs a current user: dereferencing an empty optional is undefined. savePreferences() checks
    // this before calling.
    const QString& userId = *m_state.currentUserId;
    Record record;
    record["id"] = PreferencesService::preferencesId(userId);
    record["userId"] = userId;
    // The table holds pointers to members, and .* binds more loosely than the dot, so this reads
    // the member that flag.member points to.
    for (const SavedFlag& flag : SAVED_FLAGS)
        record[flag.field] = m_state.*flag.member;
    record["mainSidebarWidth"] = m_state.mainSidebarWidth;
    record["sceneSidebarWidth"] = m_state.sceneSidebarWidth;
    record["editorFontSize"] = m_state.editorFontSize;
    for (const SavedList& list : SAVED_LISTS)
        record[list.field] = idArray(m_state.*list.member);
    record["uiOrder"] = optionalText(m_state.uiOrder);
    // Comes from the dependency's callback and not from lastActiveScriptId, which keeps the value
    // found at load time until it is cleared.
    record["activeScriptId"] = optionalText(nonEmpty(m_deps.activeScriptId()));
    // Before the shortcut store has the user's bindings, the stored ones are left as they are rather
    // than replaced by defaults the user never chose.
    if (m_shortcuts && m_shortcuts->isLoaded())
        record["keyboardShortcuts"] = m_shortcuts->exportShortcuts();
    record["localModifiedAt"] = m_deps.clock.nowMs();
    record["syncStatus"] = SyncStatus::Pending;
    return record;
}

void UIStore::savePreferences()
{
    // Before loading has finished, the state does not yet stand for this user, and writing it
    // would overwrite the stored record. Such calls are dropped, not queued.
    if (!m_deps.preferences || !m_state.currentUserId || !m_state.preferencesLoaded)
        return;
    const QString source = QStringLiteral("preferences");
    // Exceptions derived from std::exception end here, so setters can save without handling errors
    // themselves.
    try {
        m_deps.preferences->savePreferences(preferencesRecord());
    } catch (const std::exception& e) {
        log::error(TAG, QStringLiteral("Failed to save user preferences: ") + QString::fromUtf8(e.what()));
        // The state keeps the change; the retry writes the whole record again.
        if (m_writeHealth)
            m_writeHealth->failed(source, QString::fromUtf8(e.what()));
        // The retry calls this method again and builds a fresh record, so changes made in the
        // meantime are included.
        m_saveRetry.failed();
        return;
    }
    // Only a success that ends a run of failures is reported; ordinary saves stay quiet.
    if (m_saveRetry.isFailing()) {
        m_saveRetry.succeeded();
        if (m_writeHealth)
            m_writeHealth->succeeded(source);
    }
}

// ---- order lists ----

void UIStore::setUIOrder(const std::optional<QString>& json)
{
    // A delayed order must not land later on top of this one.
    m_orderDelay.cancel();
    // While an order is pending, the getters answer with it and not with the field. Say the field
    // holds A, B is pending and A is set: the field does not change, yet readers go from B back to
    // A. Listeners must be told, but there is nothing to write.
    const bool pendingDropped = m_pendingOrder.has_value();
    m_pendingOrder.reset();
    if (assign(m_state.uiOrder, json)) {
        announce(&UIStore::treeStateChanged);
        savePreferences();
    } else if (pendingDropped) {
        announce(&UIStore::treeStateChanged);
    }
}

void UIStore::setUIOrderDebounced(const QString& json)
{
    // Compared before the pending value is replaced; afterwards the two would be equal and the
    // change would go unannounced.
    const bool differs = getUIOrder() != std::optional<QString>(json);
    m_pendingOrder = json;
    m_orderDelay.trigger();
    if (differs)
        announce(&UIStore::treeStateChanged);
}

void UIStore::applyPendingOrder()
{
    if (!m_pendingOrder)
        return;
    // The pending value is emptied before any signal goes out, so an order set by a slot during
    // changed() remains pending and is not wiped out here.
    const std::optional<QString> order = std::exchange(m_pendingOrder, std::nullopt);
    // The getters already answered with this order, so only the state field itself changes here.
    if (assign(m_state.uiOrder, order)) {
        Q_EMIT changed();
        savePreferences();
    }
}

SidebarOrder UIStore::getUIOrderObject() const { return SidebarOrder::parse(getUIOrder().value_or(QString())); }

void UIStore::changeOrder(const std::function<void(SidebarOrder&)>& edit)
{
    // The base includes an order that is still pending, so quick edits add up: appending a and
    // then b within 300 ms gives a, b, and one delayed write can cover both.
    SidebarOrder order = getUIOrderObject();
    edit(order);
    setUIOrderDebounced(order.toJson());
}

void UIStore::updateProjectOrder(ProjectSection section, const QStringList& ids)
{
    changeOrder([&](SidebarOrder& order) {
        (section == ProjectSection::Private ? order.privateProjects : order.publicProjects) = ids;
    });
}

void UIStore::updateScriptOrder(const QString& projectId, const QStringList& ids)
{
    changeOrder([&](SidebarOrder& order) { order.scripts.insert(projectId, ids); });
}

void UIStore::moveScriptBetweenProjects(const QString& fromProjectId, const QStringList& fromIds,
                                        const QString& toProjectId, const QStringList& toIds)
{
    changeOrder([&](SidebarOrder& order) {
        // Both lists change within one edit, so no reader sees the script in neither project or in
        // both. If the two project ids are equal, the second list wins.
        order.scripts.insert(fromProjectId, fromIds);
        order.scripts.insert(toProjectId, toIds);
    });
}

void UIStore::addProjectToOrder(ProjectSection section, const QString& id)
{
    // Appends without looking for the id, so adding it twice lists it twice; removal takes out all
    // copies.
    changeOrder([&](SidebarOrder& order) {
        (section == ProjectSection::Private ? order.privateProjects : order.publicProjects).append(id);
    });
}

void UIStore::addScriptToOrder(const QString& projectId, const QString& id)
{
    // operator[] creates an empty list for a project that has none yet, so its first script needs
    // no special case.
    changeOrder([&](SidebarOrder& order) { order.scripts[projectId].append(id); });
}

void UIStore::removeProjectFromOrder(const QString& id)
{
    changeOrder([&](SidebarOrder& order) {
        order.privateProjects.removeAll(id);
        order.publicProjects.removeAll(id);
        // The project's script order goes with it; otherwise the saved text would keep a list for
        // a project that was removed.
        order.scripts.remove(id);
    });
}

void UIStore::removeScriptFromOrder(const QString& projectId, const QString& id)
{
    changeOrder([&](SidebarOrder& order) {
        // Uses find() because operator[] would add an empty list for an unknown project.
        const auto it = order.scripts.find(projectId);
        if (it == order.scripts.end())
            return;
        it->removeAll(id);
        // An empty list is dropped rather than written out. Erasing invalidates the iterator, so
        // it must stay the last use.
        if (it->isEmpty())
            order.scripts.erase(it);
    });
}

// ---- misc ----

void UIStore::clearLastActiveScript()
{
    log::info(TAG, QStringLiteral("Clearing lastActiveScriptId (script was deleted or not found)"));
    if (assign(m_state.lastActiveScriptId, std::optional<QString>()))
        Q_EMIT changed();
    // Saves even when the field was already empty, because the record's script id comes from the
    // callback and may differ from what is stored.
    savePreferences();
}

void UIStore::setSettingsTab(const QString& tab)
{
    if (!assign(m_state.settingsTab, tab))
        return;
    Q_EMIT settingsTabChanged(tab);
    Q_EMIT changed();
}

// ---- loading ----

void UIStore::applyStored(const Record& stored)
{
    // Overwrites each saved member, using defaults for absent fields, so nothing from an earlier
    // user remains in them. No signals are emitted here; the caller does that once the state is
    // complete.
    for (const SavedList& list : SAVED_LISTS)
        m_state.*list.member = stringListField(stored, list.field);
    for (const SavedFlag& flag : SAVED_FLAGS)
        m_state.*flag.member = boolField(stored, flag.field, flag.whenAbsent);
    m_state.mainSidebarWidth = storedWidth(stored, "mainSidebarWidth", DEFAULT_MAIN_SIDEBAR_WIDTH);
    m_state.sceneSidebarWidth = storedWidth(stored, "sceneSidebarWidth", DEFAULT_SCENE_SIDEBAR_WIDTH);
    m_state.editorFontSize = storedFontSize(stored);
    m_state.lastActiveScriptId = nonEmpty(optionalString(stored, "activeScriptId"));
    m_state.uiOrder = optionalString(stored, "uiOrder");
}

void UIStore::takeOverForUser(const QString& userId)
{
    if (userId.isEmpty())
        return;
    // Must come before the user id changes, so that a delayed order is not written under the new
    // user.
    flushPendingOrder();
    const bool wasLoaded = m_state.preferencesLoaded;
    m_state.currentUserId = userId;
    // Needed before the save below, which would otherwise return early. Nothing is read for the
    // new user: the state in memory is kept and written under the new id.
    m_state.preferencesLoaded = true;
    if (!wasLoaded)
        Q_EMIT preferencesLoadedChanged(true);
    Q_EMIT changed();
    savePreferences();
}

void UIStore::loadPreferencesFromDB(const QString& userId)
{
    if (userId.isEmpty()) {
        log::warn(TAG, QStringLiteral("Not loading preferences without a user id"));
        return;
    }
    // The previous user's last order change belongs in the previous user's record.
    flushPendingOrder();
    const bool wasLoaded = m_state.preferencesLoaded;
    // Until this user's record is read nothing may be written under the new id.
    m_state.preferencesLoaded = false;
    m_state.currentUserId = userId;

    std::optional<Record> stored;
    if (m_deps.preferences) {
        try {
            stored = m_deps.preferences->loadPreferences(userId);
        } catch (const std::exception& e) {
            log::error(TAG, QStringLiteral("Error loading preferences: ") + QString::fromUtf8(e.what()));
            // After a failed read preferencesLoaded stays false, so later changes live in memory
            // only and cannot overwrite the record that could not be read.
            if (wasLoaded)
                Q_EMIT preferencesLoadedChanged(false);
            Q_EMIT changed();
            return;
        }
    }
    // A record that is not an object counts as no record. The state then keeps its present values
    // and loading still completes, so the next saved change writes them for this user.
    if (stored && !stored->is_object())
        stored.reset();
    if (stored)
        applyStored(*stored);
    // Set before the signals, so a slot that changes a setting in response can already save it.
    m_state.preferencesLoaded = true;

    if (stored) {
        Q_EMIT layoutChanged();
        Q_EMIT modesChanged();
        Q_EMIT editorFontSizeChanged(m_state.editorFontSize);
        Q_EMIT toolbarChanged();
        Q_EMIT treeStateChanged();
    }
    // A reload that began in the loaded state and succeeds does not emit this signal; such
    // listeners have to rely on changed().
    if (!wasLoaded)
        Q_EMIT preferencesLoadedChanged(true);
    Q_EMIT changed();

    // A missing or empty text is passed on as no value, which puts the shortcuts back to the
    // platform defaults.
    if (m_shortcuts)
        m_shortcuts->initializeShortcuts(userId, stored ? nonEmpty(optionalString(*stored, "keyboardShortcuts"))
                                                        : std::nullopt);
}

// ---- dialogs ----

void UIStore::setShowNewProjectDialog(bool show)
{
    setOnly(m_state.showNewProjectDialog, show, &UIStore::dialogsChanged);
}

void UIStore::setShowNewScriptDialog(bool show)
{
    const bool flag = assign(m_state.showNewScriptDialog, show);
    // The target project is cleared on opening as well as on closing, so a dialog opened this way
    // never inherits the project of an earlier openNewScriptDialog() call.
    const bool target = assign(m_state.newScriptTargetProjectId, std::optional<QString>());
    if (flag || target)
        announce(&UIStore::dialogsChanged);
}

void UIStore::openNewScriptDialog(const std::optional<QString>& projectId)
{
    const bool flag = assign(m_state.showNewScriptDialog, true);
    const bool target = assign(m_state.newScriptTargetProjectId, projectId);
    // If the dialog is already open, a different project alone is enough to announce.
    if (flag || target)
        announce(&UIStore::dialogsChanged);
}

void UIStore::setShowRenameDialog(bool show, const std::optional<RenameDialogData>& data)
{
    const bool flag = assign(m_state.showRenameDialog, show);
    // Closing drops the data even if the caller passes some, so old content cannot appear at the
    // next opening.
    const bool content = assign(m_state.renameDialogData, show ? data : std::nullopt);
    if (flag || content)
        announce(&UIStore::dialogsChanged);
}

} // namespace lumora
