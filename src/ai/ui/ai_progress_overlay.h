#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace lumora {

class AIStore;
class ElidedLabel;
class SceneGenerationFlow;
class ScriptEditor;
class ScriptStore;

// What the editor shows while the AI writes: after the last element a dashed, softly pulsing violet
// box "Generating new scenes..." while new scenes are on their way, and a translucent violet wash with
// a card over the scene being rewritten. Both follow scrolling and edits, and both offer Cancel, which
// stops waiting for the answer. The wash lets clicks through to the text; the card (a sibling on the
// editor's viewport) takes them. The pulse and the spinner run only while the box is in view. A child
// of the editor's viewport; the stores and the flow must outlive it.
class AiProgressOverlay : public QWidget {
    Q_OBJECT
public:
    AiProgressOverlay(AIStore& ai, SceneGenerationFlow& flow, ScriptStore& script, ScriptEditor& editor);
    ~AiProgressOverlay() override;

    // The area covered now, in viewport coordinates; empty when nothing runs.
    QRect coveredRect() const { return m_area; }
    bool isRegenerating() const { return m_regenerating; }
    QString cardText() const;
    // The card with the texts and Cancel; shown with the overlay.
    QWidget* card() const { return m_card; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildCard();
    void retranslate();
    void refresh();
    void placeCard();
    void followPulse();
    QRect placeholderRect() const;
    QRect sceneRect(int sceneIndex) const;

    AIStore& m_ai;
    SceneGenerationFlow& m_flow;
    ScriptStore& m_script;
    QPointer<ScriptEditor> m_editor;
    QPointer<QWidget> m_card;
    QLabel* m_text = nullptr;
    ElidedLabel* m_title = nullptr;
    QPushButton* m_cancel = nullptr;
    QVariantAnimation* m_pulse = nullptr;
    qreal m_pulseLevel = 1.0; // 0..1 of the frame's strength while pulsing
    QRect m_area;
    bool m_regenerating = false;
};

} // namespace lumora
