#pragma once

#include "common/debouncer.h"
#include "common/retry_timer.h"
#include "editor/title_page.h"

#include <QObject>

#include <optional>

namespace lumora {

class ScriptMetadataService;
class ScriptStore;

// Edits of the open script's title page: each keystroke changes ScriptStore at once, and the stored
// record is written 500 ms after the last change. A failed write keeps the change marked, is reported to
// the store's WriteHealth and is tried again with a growing delay until it succeeds. Opening a script never writes: only an edit marks the title page changed.
class TitlePageController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 SAVE_DELAY = 500;

    // All three must outlive this object.
    TitlePageController(ScriptStore& store, ScriptMetadataService& metadata, Scheduler& scheduler,
                        QObject* parent = nullptr);
    ~TitlePageController() override;

    // A field typed by the writer; ignored while no script is open or for an unknown field.
    void editField(const QString& field, const QString& value);
    // What the panel does when a script is open but has no title page yet: the "UNTITLED" default.
    void ensureTitlePage();
    // The title page that came with an imported file replaces the open script's and is written at
    // once, together with the imported content. False when no script is open or the write failed (the
    // change then stays marked and the next edit writes it).
    bool replaceTitlePage(const ScriptTitlePage& page);
    // Writes a pending change now (before switching scripts or quitting).
    void flush();
    bool hasUnsavedChange() const { return m_changed; }

private:
    void save();

    ScriptStore& m_store;
    ScriptMetadataService& m_metadata;
    Debouncer m_debounce;
    RetryTimer m_retry;
    bool m_changed = false;
    // What the pending write is for: the store may already show another script when it runs.
    QString m_scriptId;
    ScriptTitlePage m_pending;
};

} // namespace lumora
