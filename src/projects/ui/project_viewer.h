#pragma once

#include "projects/ui/card_grid.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

class ProjectsStore;
class ScriptLoader;
class UIStore;

// The project view: the scripts of the project named by the interface state's projectViewerId as cards
// sorted by title; a card opens its script in the editor. A project without scripts shows one card
// offering "New Script". The stores must outlive the view.
class ProjectViewer : public CardPage {
    Q_OBJECT
public:
    enum class State { NoProject, Empty, Cards };

    ProjectViewer(ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, QWidget* parent = nullptr);

    State state() const { return m_state; }
    CardPage* page() { return this; }
    // The script cards in order, each named "scriptCard" with the script id in "scriptId"; or the one
    // card named "emptyProjectCard".
    using CardPage::cards;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void rebuild();
    QWidget* emptyCard(const QString& projectId, const QString& name);

    ProjectsStore& m_projects;
    UIStore& m_ui;
    ScriptLoader& m_loader;
    State m_state = State::NoProject;
    std::optional<QString> m_shownProjectId;
};

} // namespace lumora
