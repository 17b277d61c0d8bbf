/*
 * Carries title page edits from the panel to the store at once and to the database after a pause.
 * An edit copies the whole page and its script id into m_pending and m_scriptId and starts the
 * debouncer, whose save() writes that copy. While m_changed is set, a write is still owed; a
 * failed one is handed to the retry timer.
 */
#include "editor/title_page_controller.h"

#include "common/error.h"
#include "common/constants.h"
#include "common/log.h"
#include "editor/script_store.h"
#include "storage/script_metadata_service.h"

namespace lumora {

namespace {
const QString kTag = QStringLiteral("TitlePagePlugin");
}

TitlePageController::TitlePageController(ScriptStore& store, ScriptMetadataService& metadata, Scheduler& scheduler,
                                         QObject* parent)
    : QObject(parent),
      m_store(store),
      m_metadata(metadata),
      m_debounce(scheduler, SAVE_DELAY, [this] { save(); }),
      m_retry(scheduler, [this] { save(); }, SAVE_RETRY_FIRST_DELAY, SAVE_RETRY_MAX_DELAY)
{
    // A change typed for one script is written for that script before another one opens; every
    // opened script starts with its title page collapsed, and no script means no title page.
    connect(&store, &ScriptStore::activeScriptIdChanged, this, [this](const std::optional<QString>& scriptId) {
        // Must come before clearTitlePage() and any new edit. The store already names the new
        // script here, but m_scriptId still names the old one, so a change typed for script A is
        // written as "metadata-A".
        flush();
        m_store.setTitlePageCollapsed(true);
        if (!scriptId)
            m_store.clearTitlePage();
    });
}

TitlePageController::~TitlePageController()
{
    flush();
}

void TitlePageController::ensureTitlePage()
{
    if (m_store.activeScriptId() && !m_store.titlePage())
        m_store.setTitlePage(ScriptTitlePage::untitled());
}

void TitlePageController::editField(const QString& field, const QString& value)
{
    const std::optional<QString>& scriptId = m_store.activeScriptId();
    if (!scriptId || !m_store.titlePage() || !ScriptTitlePage::fieldNames().contains(field))
        return;
    if (m_changed && m_scriptId != *scriptId)
        flush();
    m_store.updateTitlePageField(field, value);
    m_scriptId = *scriptId;
    // A copy of the full page, not just the edited field, since the record is always written
    // whole.
    m_pending = *m_store.titlePage();
    m_changed = true;
    m_debounce.trigger();
}

bool TitlePageController::replaceTitlePage(const ScriptTitlePage& page)
{
    const std::optional<QString>& scriptId = m_store.activeScriptId();
    if (!scriptId)
        return false;
    if (m_changed && m_scriptId != *scriptId)
        flush();
    // The write that typing had scheduled is dropped, because save() below writes the replacement
    // page immediately.
    m_debounce.cancel();
    m_store.setTitlePage(page);
    m_scriptId = *scriptId;
    m_pending = page;
    m_changed = true;
    save();
    // save() clears the mark only after a successful write, so a mark still set here means
    // failure.
    return !m_changed;
}

void TitlePageController::flush()
{
    // An owed write waits on the debouncer or, after a failure, on the retry timer. With neither
    // pending this does nothing.
    if (m_debounce.isPending())
        m_debounce.flush();
    else if (m_retry.isPending()) {
        m_retry.cancel();
        save();
    }
}

void TitlePageController::save()
{
    if (!m_changed || m_scriptId.isEmpty())
        return;
    QString failure;
    try {
        m_metadata.saveMetadata(m_pending.toRecord(m_scriptId));
        // Reached only if saveMetadata() did not throw; otherwise the mark stays set for the next
        // attempt.
        m_changed = false;
        log::info(kTag, QStringLiteral("Saved metadata to database"));
        m_retry.succeeded();
        m_store.writeHealth().succeeded(kTag);
        return;
    } catch (const Error& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    log::error(kTag, QStringLiteral("Failed to save metadata: ") + failure);
    m_store.writeHealth().failed(kTag, failure);
    m_retry.failed();
}

} // namespace lumora
