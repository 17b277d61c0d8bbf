#pragma once

#include "ai/generated_line.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lumora {

// A scene replacement waiting for the editor.
struct PendingRegeneration {
    QString sceneId;
    GeneratedLines content;
};

// The AI state: what is being generated and what waits for the editor. Changes only through its
// actions; every change announces changed(). UI thread only.
class AIStore : public QObject {
    Q_OBJECT
public:
    // Whether the user is signed in; when not, `openSignIn` shows the sign-in dialog.
    AIStore(std::function<bool()> isSignedIn, std::function<void()> openSignIn, QObject* parent = nullptr);

    const std::optional<GeneratedLines>& pendingContent() const { return m_pendingContent; }
    const std::optional<PendingRegeneration>& pendingRegeneration() const { return m_pendingRegeneration; }
    const std::optional<QString>& regeneratingSceneId() const { return m_regeneratingSceneId; }
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QString>& generationError() const { return m_generationError; }
    bool showGenerateDialog() const { return m_showGenerateDialog; }
    // One AI operation at a time: new scenes or one rewrite.
    bool isBusy() const { return m_isGenerating || m_regeneratingSceneId.has_value(); }

    void setPendingContent(const std::optional<GeneratedLines>& content);
    void setIsGenerating(bool generating);
    void setGenerationError(const std::optional<QString>& error);
    void setShowGenerateDialog(bool show);
    void setRegeneratingSceneId(const std::optional<QString>& sceneId);
    void setPendingRegeneration(const std::optional<PendingRegeneration>& regeneration);
    // Resets the pending lines, the pending replacement, the scene being rewritten, the busy flag and
    // the error; the dialog stays as it is.
    void clearGeneration();
    // True when the user is signed in; otherwise opens the sign-in dialog and answers false.
    bool requireAuth();

Q_SIGNALS:
    void changed();
    void busyChanged(bool busy);
    // New lines or a replacement wait for the editor.
    void pendingChanged();

private:
    void announce(bool wasBusy, bool pendingTouched = false);

    std::function<bool()> m_isSignedIn;
    std::function<void()> m_openSignIn;
    std::optional<GeneratedLines> m_pendingContent;
    std::optional<PendingRegeneration> m_pendingRegeneration;
    std::optional<QString> m_regeneratingSceneId;
    bool m_isGenerating = false;
    std::optional<QString> m_generationError;
    bool m_showGenerateDialog = false;
};

} // namespace lumora
