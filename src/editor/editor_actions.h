#pragma once

#include "editor/editor_session.h"
#include "editor/screenplay_document.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace lumora {


struct EditorActionResult {
    bool executed = false;
    QString reason; // why it was not executed; empty when it was

    static EditorActionResult done() { return {true, {}}; }
    static EditorActionResult refused(const QString& why) { return {false, why}; }
};

inline const QString REASON_UNKNOWN_EDITOR_ACTION = QStringLiteral("Unknown editor action");
inline const QString REASON_NO_EDITOR = QStringLiteral("No editor available");
inline const QString REASON_NO_ACTIVE_SCRIPT = QStringLiteral("No active script");
// The stored text could not be read: the document must stay as it is until the script is reopened.
inline const QString REASON_READ_ONLY = QStringLiteral("Editor is read-only");

// The editor's named actions (element types, emphasis, page break, outline levels, the comment box),
// run on the attached document through its commands, so toolbar buttons and shortcuts take exactly the
// same path. Whether keyboard focus is in the editor text is the key dispatcher's business, not this one's.
class EditorActions : public QObject {
    Q_OBJECT
public:
    explicit EditorActions(QObject* parent = nullptr);

    // Every action id this table runs, in the order of the shortcut registry's editor scope.
    static const QStringList& actionIds();
    static bool isEditorAction(const QString& id);

    // The document the actions work on; null when no editor is shown. The document must outlive its
    // attachment (attach nullptr first). `scriptOpen`: whether a script is open (the comment box needs
    // one even where no document is shown).
    void attach(ScreenplayDocument* document, bool scriptOpen);
    // The same for a session (its document, open while it has a script id; no changes while it is
    // read-only); null detaches.
    void attachSession(EditorSession* session);
    ScreenplayDocument* document() const { return m_document; }

    EditorActionResult execute(const QString& id);

Q_SIGNALS:
    // After attach: the document the actions now work on (null: none).
    void documentChanged(lumora::ScreenplayDocument* document);
    // The comment box should open for a new comment on the current selection.
    void commentInputRequested();
    // An action the writer asked for cannot run here; `reason` is for the writer, in the interface language.
    void refused(const QString& reason);

private:
    QPointer<ScreenplayDocument> m_document;
    QPointer<EditorSession> m_session;
    bool m_scriptOpen = false;
};

} // namespace lumora
