#pragma once

#include <QMainWindow>

#include <memory>

class QLabel;

namespace lumora {

class AppContext;
class EditorSession;
class ScriptEditor;

// The single main window (label "main"). Its content grows with the frame; for now it hosts the editor.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ScriptEditor* editor() const { return m_editor; }
    AppContext& context() { return *m_context; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuildSession();

    std::unique_ptr<AppContext> m_context;
    ScriptEditor* m_editor = nullptr;
    QLabel* m_readOnlyBanner = nullptr;
    std::unique_ptr<EditorSession> m_session;
};

} // namespace lumora
