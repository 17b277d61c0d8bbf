#pragma once

#include "common/scheduler.h"

#include <QFrame>
#include <QHash>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace lumora {

class CommentAuthorHeader;
class CommentController;
class ScriptStore;

// The floating comment box: the author header of an existing note, the 17 colour swatches, the text
// and its buttons. It shows the store's floatingCommentInput and acts through the controller; it keeps
// only its widgets. Escape closes it, and so does a press outside it from ClickOutsideMs after it opened.
class CommentBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int Width = 480;
    static constexpr int FocusDelayMs = 50;
    static constexpr int ClickOutsideMs = 100;
    static constexpr int MinTextHeight = 80;

    // All three outlive the box.
    CommentBox(CommentController& controller, ScriptStore& store, Scheduler& scheduler, QWidget* parent = nullptr);
    ~CommentBox() override;

    // Fills the box from the store's input (after it opened or moved to another note) and shows it.
    void present();
    // Follows the colour and saving state without touching the text being written.
    void refresh();

    QPlainTextEdit* textArea() const { return m_text; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* swatch(const QString& color) const { return m_swatches.value(color); }
    CommentAuthorHeader* header() const { return m_header; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildSwatches(QWidget* holder);
    QWidget* buildFooter();
    void saveNow();
    void closeBox();

    CommentController& m_controller;
    ScriptStore& m_store;
    Scheduler& m_scheduler;
    CommentAuthorHeader* m_header = nullptr;
    QHash<QString, QToolButton*> m_swatches;
    QPlainTextEdit* m_text = nullptr;
    QToolButton* m_delete = nullptr;
    QWidget* m_hint = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    TimerId m_focusTimer = 0;
    qint64 m_openedAt = 0;
};

} // namespace lumora
