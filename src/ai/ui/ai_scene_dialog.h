#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace lumora {

class AIStore;
class SceneGenerationFlow;
class Spinner;

// The one dialog of both AI operations: new scenes after the end of the script (with a count) or a new
// version of one scene, each with optional instructions. Enter starts, Shift+Enter breaks the line. The
// store and the flow must outlive it.
class AiSceneDialog : public QDialog {
    Q_OBJECT
public:
    AiSceneDialog(AIStore& store, SceneGenerationFlow& flow, QWidget* parent = nullptr);

    void openGenerate();
    // The scene at `index` of the script's scene list.
    void openRegenerate(const QString& sceneId, int index, const QString& title);

    bool isRegenerateMode() const { return m_sceneId.has_value(); }
    int sceneCount() const;
    QPlainTextEdit* instructions() const { return m_instructions; }
    QSlider* countSlider() const { return m_slider; }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The action button: starts the operation unless the AI is busy.
    void start();
    // Closes and forgets what was typed; while a request runs it also stops waiting for it.
    void cancel();

protected:
    // Escape closes like Cancel but leaves a running request alone.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildCount(QWidget* host);
    QWidget* buildHint();
    void retranslate();
    void showMode();
    // The title, description and placeholder of the current mode.
    void showModeTexts();
    void reset();
    void refreshBusy();

    AIStore& m_store;
    SceneGenerationFlow& m_flow;
    std::optional<QString> m_sceneId;
    int m_sceneIndex = -1;
    QString m_sceneTitle;

    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_countBox = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_countValue = nullptr;
    QLabel* m_appendNote = nullptr;
    QLabel* m_instructionsLabel = nullptr;
    QLabel* m_optional = nullptr;
    QLabel* m_hintPress = nullptr;
    QLabel* m_hintToGenerate = nullptr;
    QLabel* m_hintNewLine = nullptr;
    QSlider* m_slider = nullptr;
    QPlainTextEdit* m_instructions = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_action = nullptr;
    Spinner* m_spinner = nullptr;
};

} // namespace lumora
