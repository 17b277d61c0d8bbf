#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace lumora {

class AIStore;
class ScriptEditor;
class ScriptStore;

// What the editor shows while the AI writes: after the last element a dashed violet box "Generating
// new scenes..." while new scenes are on their way, and a translucent violet wash with a card over the
// scene being rewritten. Both follow scrolling and edits. A child of the editor's viewport; the stores
// must outlive it.
class AiProgressOverlay : public QWidget {
    Q_OBJECT
public:
    AiProgressOverlay(AIStore& ai, ScriptStore& script, ScriptEditor& editor);

    // The area covered now, in viewport coordinates; empty when nothing runs.
    QRect coveredRect() const { return m_area; }
    bool isRegenerating() const { return m_regenerating; }
    QString cardText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QRect placeholderRect() const;
    QRect sceneRect(int sceneIndex) const;

    AIStore& m_ai;
    ScriptStore& m_script;
    QPointer<ScriptEditor> m_editor;
    QWidget* m_card = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_title = nullptr;
    QRect m_area;
    bool m_regenerating = false;
};

} // namespace lumora
