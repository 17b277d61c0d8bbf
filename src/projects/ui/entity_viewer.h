#pragma once

#include "projects/ui/card_grid.h"

#include <QString>

#include <optional>
#include <vector>

namespace lumora {

class ProjectsStore;
class ScriptLoader;
class UIStore;
struct ScriptNode;

// The scenes, characters and locations views: the derived list of the script named by the interface
// state's entityViewerScriptId as a grid of cards. Scenes go by number, characters and locations by name
// in the interface language's collation. A card opens the script in the editor. The stores must outlive
// the view.
class EntityViewer : public CardPage {
    Q_OBJECT
public:
    enum class Kind { Scenes, Characters, Locations };
    enum class State { NoScript, Empty, Cards };

    EntityViewer(Kind kind, ProjectsStore& projects, UIStore& ui, ScriptLoader& loader, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    State state() const { return m_state; }
    CardPage* page() { return this; }
    // The cards in order, each named "entityCard" with the entity's id in the property "entityId".
    using CardPage::cards;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void rebuild();
    QWidget* sceneCard(const QString& scriptId, int number, const QString& heading, const QString& excerpt,
                       int characters, const QString& id);
    QWidget* entityCard(const QString& scriptId, const QString& name, const QString& description, const QString& id);
    QString text(const QString& key) const;

    Kind m_kind;
    ProjectsStore& m_projects;
    UIStore& m_ui;
    ScriptLoader& m_loader;
    State m_state = State::NoScript;
    std::optional<QString> m_shownScriptId;
};

} // namespace lumora
