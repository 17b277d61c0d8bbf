#pragma once

#include <QStackedWidget>

class QLabel;
class QPushButton;

namespace lumora {

class Scheduler;
class ScriptEditor;
class ScriptStore;
class ToolbarStrip;
class UIStore;

// The main content of the "script" view, in one of three states: no script open (a welcome card with
// "New Script"), a script loading (a spinner), or the editor between its two toolbar strips (script
// toolbar on top, formatting toolbar below, the timeline under them while it is switched on). The
// strips follow "Lock Toolbars"; in the compact layout the bottom strip is always shown.
class ScriptView : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { NoScript, Loading, Editor };

    struct Stores {
        UIStore& ui;
        ScriptStore& script;
        Scheduler& scheduler;
    };

    explicit ScriptView(Stores stores, QWidget* parent = nullptr);

    State viewState() const;
    ScriptEditor* editor() const { return m_editor; }
    QLabel* readOnlyBanner() const { return m_readOnlyBanner; }
    // Shown while the script's writes fail, with the reason; persistent until a write succeeds.
    QLabel* saveBanner() const { return m_saveBanner; }
    ToolbarStrip* topStrip() const { return m_top; }
    ToolbarStrip* bottomStrip() const { return m_bottom; }
    QPushButton* newScriptButton() const { return m_newScript; }
    QString greeting() const;

    // The real toolbars replace the placeholders; the strips own them.
    void setTopToolbar(QWidget* toolbar);
    void setBottomToolbar(QWidget* toolbar);
    // Shown under the bottom strip while `showTimelinePanel`; owned by the view.
    void setTimeline(QWidget* timeline);

    void setUserName(const QString& name);
    void setCompact(bool compact);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QWidget* buildWelcome();
    QWidget* buildLoading();
    QWidget* buildEditorPage();
    void refreshState();
    void refreshStrips();
    void refreshSaveBanner();

    UIStore& m_ui;
    ScriptStore& m_script;
    Scheduler& m_scheduler;
    QWidget* m_welcome = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_editorPage = nullptr;
    QLabel* m_greeting = nullptr;
    QString m_userName; // as given; the greeting around it is the language's
    QPushButton* m_newScript = nullptr;
    QLabel* m_readOnlyBanner = nullptr;
    QLabel* m_saveBanner = nullptr;
    ScriptEditor* m_editor = nullptr;
    ToolbarStrip* m_top = nullptr;
    ToolbarStrip* m_bottom = nullptr;
    QWidget* m_timelineHolder = nullptr;
    QWidget* m_timeline = nullptr;
    bool m_compact = false;
};

} // namespace lumora
