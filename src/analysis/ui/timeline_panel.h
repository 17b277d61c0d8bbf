#pragma once

#include "analysis/timeline_model.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace lumora {

class SceneNavigation;
class ScriptStore;
class TimelineStrip;
class UIStore;

// The timeline below the editor: a header (caption, characters toggle, zoom out, zoom, zoom in, close)
// over the strip of scene bars, or "No scenes to display". It follows the scene list of the open script
// and the zoom of the interface state, marks the scene the cursor is in and scrolls smoothly to keep it
// in view; clicking a bar goes to that scene. Control (Command) with the wheel zooms. The stores must
// outlive the panel.
class TimelinePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 32;
    static constexpr int ScrollMs = 250;

    TimelinePanel(ScriptStore& store, UIStore& ui, QWidget* parent = nullptr);
    ~TimelinePanel() override;

    // Where going to a scene and the active scene come from (the open session's); null detaches.
    void setNavigation(SceneNavigation* navigation);

    TimelineStrip* strip() const { return m_strip; }
    QScrollArea* scrollArea() const { return m_scroll; }
    bool showsCharacters() const { return m_showCharacters; }
    bool showsEmptyState() const;
    QToolButton* button(const QString& name) const;
    QLabel* zoomLabel() const { return m_zoom; }
    // Where the last smooth scroll is heading (the scroll bar value), none before the first.
    std::optional<int> scrollTarget() const { return m_scrollTarget; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QToolButton* headerButton(const QString& name, const QString& icon, QWidget* parent);
    void refreshScenes();
    void refreshZoom();
    void refreshCharactersButton();
    void refreshBodyHeight();
    void setShowCharacters(bool show);
    void followActive(const std::optional<QString>& id);
    void scrollToActive();

    ScriptStore& m_store;
    UIStore& m_ui;
    QPointer<SceneNavigation> m_navigation;
    QMetaObject::Connection m_activeConnection;
    TimelineSceneList m_list;
    bool m_showCharacters = true;
    std::optional<double> m_lastCentre;
    std::optional<int> m_scrollTarget;

    QLabel* m_zoom = nullptr;
    QStackedWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    TimelineStrip* m_strip = nullptr;
    QWidget* m_empty = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
};

} // namespace lumora
