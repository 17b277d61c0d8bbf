#include "app/ui/main_window.h"

#include "app/app_context.h"
#include "editor/editor_session.h"
#include "editor/ui/script_editor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace lumora {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_context(std::make_unique<AppContext>())
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Lumora"));
    resize(1200, 800);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_readOnlyBanner = new QLabel(central);
    m_readOnlyBanner->setWordWrap(true);
    m_readOnlyBanner->setContentsMargins(16, 8, 16, 8);
    m_readOnlyBanner->setText(tr("This script could not be read, so it is open read-only and its stored text "
                                 "is kept unchanged."));
    m_readOnlyBanner->hide();
    m_editor = new ScriptEditor(central);
    auto* storageBanner = new QLabel(central);
    storageBanner->setWordWrap(true);
    storageBanner->setContentsMargins(16, 8, 16, 8);
    storageBanner->setText(tr("Lumora could not open its database, so nothing written in this session will be "
                              "kept. Export your work before quitting."));
    storageBanner->setVisible(!m_context->hasDatabase());
    layout->addWidget(storageBanner);
    layout->addWidget(m_readOnlyBanner);
    layout->addWidget(m_editor, 1);
    setCentralWidget(central);

    connect(&m_context->scriptStore(), &ScriptStore::activeScriptIdChanged, this, &MainWindow::rebuildSession);
    // A quit that bypasses the close request (the session manager ending the session) still writes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // The session writes what is pending, then the database closes with everything in it.
        m_editor->attachSession(nullptr);
        m_session.reset();
        m_context->shutdown();
    });
    m_context->openLastScript();
}

MainWindow::~MainWindow()
{
    m_editor->attachSession(nullptr);
    m_session.reset();
}

void MainWindow::rebuildSession()
{
    // The old session writes what is still pending for its own script before it goes.
    m_editor->attachSession(nullptr);
    m_session.reset();
    if (!m_context->scriptStore().activeScriptId())
        return;
    m_session = std::make_unique<EditorSession>(m_context->scriptStore(), m_context->scheduler(), m_context->scriptWriter());
    connect(m_session.get(), &EditorSession::readOnlyChanged, m_readOnlyBanner, &QWidget::setVisible);
    m_readOnlyBanner->setVisible(m_session->isReadOnly());
    m_editor->attachSession(m_session.get());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_session)
        m_session->flushPendingWrites();
    QMainWindow::closeEvent(event);
}

} // namespace lumora
