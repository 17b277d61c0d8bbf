#pragma once

#include "editor/script_entities.h"
#include "editor/ui/scene_sidebar_entries.h"
#include "kit/notifier.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace lumora {

class EditorSession;
class Notifier;
class SceneColorSetter;
class SceneNavigation;
class SceneSidebarEntry;
class ScriptEditor;
class ScriptStore;
class Spinner;
class UIStore;

// The scene sidebar of the script view: the open script's scenes interleaved with its outline entries
// by documentOrder, the active scene highlighted while scroll sync is on, colours, double-click to go to
// a scene, and dragging to move one. It reflects ScriptStore and UIStore; the only state it keeps is a
// drag and the provisional order left by a drop, dropped as soon as the lists it was made from change.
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
    // While an AI operation runs the regenerate buttons are disabled.
    void setAiBusy(bool busy);

    // The ids of the entries as shown, top to bottom.
    QStringList entryIds() const;
    SceneSidebarEntry* entry(const QString& id) const;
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
    // The AI entry points; the generator is not built yet, so they end in the sign-in notice.
    void generateRequested();
    void regenerateRequested(const QString& sceneId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QString id;
        bool isScene = false;
        int documentOrder = 0;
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

    void startDrag(SceneSidebarEntry* entry, const QPoint& globalPos);
    void moveDrag(const QPoint& globalPos);
    void finishDrag(bool drop);
    QString nearestTarget() const;

    ScriptStore& m_store;
    UIStore& m_ui;
    QPointer<ScriptEditor> m_editor;
    QMetaObject::Connection m_editorSession;
    QMetaObject::Connection m_editorDestroyed;
    std::unique_ptr<SceneNavigation> m_navigation;
    SceneColorSetter* m_colorSetter = nullptr;
    QPointer<Notifier> m_notifier;
    bool m_aiBusy = false;

    QWidget* m_header = nullptr;
    Spinner* m_headerSpinner = nullptr;
    QToolButton* m_menuButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_noScript = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_count = nullptr;
    // A row of the list as built: its widgets and what they show.
    struct BuiltRow {
        SceneSidebarEntry* row = nullptr;
        QWidget* line = nullptr;
        std::optional<SceneEntity> scene;
        std::optional<OutlineEntity> outline;
        QList<SceneSidebarEntry::Note> notes;
        bool aiBusy = false;

        bool showsTheSameAs(const BuiltRow& other) const
        {
            return scene == other.scene && outline == other.outline && notes == other.notes && aiBusy == other.aiBusy;
        }
    };
    QHash<QString, QList<SceneSidebarEntry::Note>> notesByScene() const;
    void replaceChangedRows(QList<BuiltRow>& wanted);
    void relayRows(QList<BuiltRow>& wanted, int fresh);
    void makeRow(BuiltRow& row);
    void retire(QWidget* widget);

    QList<SceneSidebarEntry*> m_rows;
    QHash<QString, BuiltRow> m_built; // by entry id
    QVariantAnimation* m_listScroll = nullptr;
    QVariantAnimation* m_editorScroll = nullptr;

    // The provisional order of the last drop and the entry list it was made from.
    QStringList m_provisional;
    QList<Entry> m_provisionalBase;

    // The drag in progress.
    QPointer<SceneSidebarEntry> m_pressed;
    QPoint m_pressPos;
    QPointer<SceneSidebarEntry> m_dragged;
    QLabel* m_dragGhost = nullptr;
    int m_dragOffsetY = 0;
};

} // namespace lumora
