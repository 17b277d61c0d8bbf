/*
 * Holds the state of the AI work and tells listeners what moved. Each action notes isBusy() before
 * it writes and passes that to announce(), which compares it with the new state to decide on
 * busyChanged(). Setters of plain fields stay silent when the value is the same, while the two
 * pending setters announce each call.
 */
#include "ai/ai_store.h"

namespace lumora {

AIStore::AIStore(std::function<bool()> isSignedIn, std::function<void()> openSignIn, QObject* parent)
    : QObject(parent), m_isSignedIn(std::move(isSignedIn)), m_openSignIn(std::move(openSignIn))
{
}

// Runs after the fields are written, so slots read the new state. Going straight from rewriting
// one scene to another keeps isBusy() true and emits changed() without busyChanged().
void AIStore::announce(bool wasBusy, bool pendingTouched)
{
    Q_EMIT changed();
    if (wasBusy != isBusy())
        Q_EMIT busyChanged(isBusy());
    if (pendingTouched)
        Q_EMIT pendingChanged();
}

// Has no equality check: a second answer with the same lines must still reach the editor through
// pendingChanged().
void AIStore::setPendingContent(const std::optional<GeneratedLines>& content)
{
    const bool wasBusy = isBusy();
    m_pendingContent = content;
    announce(wasBusy, true);
}

void AIStore::setIsGenerating(bool generating)
{
    if (m_isGenerating == generating)
        return;
    const bool wasBusy = isBusy();
    m_isGenerating = generating;
    announce(wasBusy);
}

void AIStore::setGenerationError(const std::optional<QString>& error)
{
    if (m_generationError == error)
        return;
    const bool wasBusy = isBusy();
    m_generationError = error;
    announce(wasBusy);
}

void AIStore::setShowGenerateDialog(bool show)
{
    if (m_showGenerateDialog == show)
        return;
    const bool wasBusy = isBusy();
    m_showGenerateDialog = show;
    announce(wasBusy);
}

void AIStore::setRegeneratingSceneId(const std::optional<QString>& sceneId)
{
    if (m_regeneratingSceneId == sceneId)
        return;
    const bool wasBusy = isBusy();
    m_regeneratingSceneId = sceneId;
    announce(wasBusy);
}

void AIStore::setPendingRegeneration(const std::optional<PendingRegeneration>& regeneration)
{
    const bool wasBusy = isBusy();
    m_pendingRegeneration = regeneration;
    announce(wasBusy, true);
}

void AIStore::clearGeneration()
{
    const bool wasBusy = isBusy();
    m_pendingContent.reset();
    m_pendingRegeneration.reset();
    m_regeneratingSceneId.reset();
    m_isGenerating = false;
    m_generationError.reset();
    // One announcement covers all five resets. pendingChanged() is not emitted, since nothing new
    // waits for the editor.
    announce(wasBusy);
}

// A missing sign-in check counts as signed out. The answer is false whatever the dialog leads to,
// so the caller has to ask again afterwards.
bool AIStore::requireAuth()
{
    if (m_isSignedIn && m_isSignedIn())
        return true;
    if (m_openSignIn)
        m_openSignIn();
    return false;
}

} // namespace lumora
