#pragma once

#include "editor/scene_list_model.h"
#include "kit/notifier.h"

#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace lumora {

class EditorSession;
class Notifier;
class SceneColorSetter;
class SceneNavigation;
class SceneSidebarList;
class ScriptEditor;
class ScriptStore;
class Spinner;
class UIStore;

// The scene sidebar of the script view: the open script's scenes interleaved with its outline entries
// by documentOrder, the active scene highlighted while scroll sync is on, colours, double-click to go to
// a scene, and dragging to move one. It reflects ScriptStore and UIStore through a SceneListModel shown
// in a SceneSidebarList (which runs the drag); the only state it keeps is the provisional order left by
// a drop, dropped as soon as the lists it was made from change.
//
// Wiring: construct it with the program's stores, call attachEditor() with the script view's editor
// (it follows the editor's session from then on), and optionally setColorSetter() and setNotifier().
class SceneSidebar : public QWidget {
    Q_OBJECT
public:
    SceneSidebar(ScriptStore& store, UIStore& ui, QWidget* parent = nullptr);
    ~SceneSidebar() override;

    // The editor whose session navigation works on; null detaches. The editor must outlive the
    // attachment or be detached first (a destroyed editor is forgotten on its own).
    void attachEditor(ScriptEditor* editor);
    // The navigation of the attached session (null without one): the timeline goes to scenes through it.
    SceneNavigation* navigation() const { return m_navigation.get(); }

    // Where colour choices are written; without one the choice is only announced (colorChosen).
    void setColorSetter(SceneColorSetter* setter) { m_colorSetter = setter; }
    // Where the AI sign-in notice goes.
    void setNotifier(Notifier* notifier) { m_notifier = notifier; }
    // Asked before every AI request: true lets it through (generateRequested, regenerateRequested); false
    // (after it opened the sign-in dialog) shows the sign-in notice instead. Unset, every request ends
    // in the notice.
    void setAiAccess(std::function<bool()> access) { m_aiAccess = std::move(access); }
    // While an AI operation runs the regenerate buttons are disabled.
    void setAiBusy(bool busy);

    // The ids of the entries as shown, top to bottom.
    QStringList entryIds() const;
    // The list and its model; an entry's row is indexOf(id), invalid when it is not shown.
    SceneSidebarList* list() const { return m_list; }
    const SceneListModel& model() const { return m_model; }
    QModelIndex indexOf(const QString& id) const;
    // The id of the highlighted entry, if any.
    std::optional<QString> highlightedId() const;
    // Double-click on an entry does this.
    void goToScene(const QString& sceneId);
    // The drop of entry `id` on entry `targetId`, as dragging ends it.
    void dropEntry(const QString& id, const QString& targetId);

Q_SIGNALS:
    // Every request is also carried out here when a navigation is attached.
    void sceneReorderRequested(int fromIndex, int toIndex);
    void colorChosen(const QString& entryId, bool isScene, const std::optional<QString>& color);
    // The AI entry points, for a user the access check let through.
    void generateRequested();
    void regenerateRequested(const QString& sceneId);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    struct Entry {
        QString id;
        bool isScene = false;
        int documentOrder = 0;
        qsizetype index = 0; // in the store's scenes or outlines
    };
    QList<Entry> currentEntries() const;
    void rebuild();
    void refreshPanelState();
    void refreshHeader();
    void refreshHighlight(bool scrollIntoView);
    void rebindSession(EditorSession* session);
    void scrollEditorTo(int position, int topOffset);
    void chooseColor(const QString& id, bool isScene, const std::optional<QString>& color);
    void showAiNotice();
    void openColorPopover(const QString& id, const QPoint& globalPos);
    void openContextMenu(const QString& id, const QPoint& globalPos);
    void regenerate(const QString& sceneId);
    QHash<QString, QList<SceneListNote>> notesByScene() const;

    ScriptStore& m_store;
    UIStore& m_ui;
    QPointer<ScriptEditor> m_editor;
    QMetaObject::Connection m_editorSession;
    QMetaObject::Connection m_editorDestroyed;
    std::unique_ptr<SceneNavigation> m_navigation;
    SceneColorSetter* m_colorSetter = nullptr;
    QPointer<Notifier> m_notifier;
    std::function<bool()> m_aiAccess;

    QWidget* m_header = nullptr;
    Spinner* m_headerSpinner = nullptr;
    QToolButton* m_menuButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_noScript = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    SceneListModel m_model;
    SceneSidebarList* m_list = nullptr; // deleted before the model

    QWidget* m_footer = nullptr;
    QLabel* m_count = nullptr;
    QVariantAnimation* m_listScroll = nullptr;
    QVariantAnimation* m_editorScroll = nullptr;

    // The provisional order of the last drop and the entry list it was made from.
    QStringList m_provisional;
    QList<Entry> m_provisionalBase;
};

} // namespace lumora
