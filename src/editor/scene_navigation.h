#pragma once

#include "common/scheduler.h"
#include "editor/document.h"
#include "editor/script_entities.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace lumora {

class ScreenplayDocument;
class ScriptStore;

// Blank headings. Extraction makes no scene of a heading element whose text is blank, so every mapping
// here between scene records and heading elements skips blank headings as well: going to a scene, the
// active scene, moving a scene and regenerating one all count only headings with text. A blank heading
// is part of the scene block it stands in (or of the text before the first scene), exactly as extraction
// treats it as no boundary. Counting blank headings instead would send "go to scene 3" to the heading of
// scene 2 and move the wrong text whenever a writer leaves an empty heading behind.
bool isSceneHeading(const Block& block);
bool isSceneHeading(const QTextBlock& block);
// Block numbers of the scene headings of a live document, in order.
std::vector<int> sceneHeadingBlocks(const QTextDocument& document);
// The scene a block belongs to: the number of scene headings from the first block through this one,
// minus one; -1 before the first scene heading.
int sceneIndexOfBlock(const QTextDocument& document, int blockNumber);

// A scene title split for display: "INT./EXT. CAR - NIGHT (FLASHBACK)" gives type "INT./EXT", location
// "CAR", time "NIGHT" and metadata "FLASHBACK". A heading typed in lower case has no type.
struct HeadingParts {
    QString type;
    QString location;
    QString time;
    QString metadata;
    bool operator==(const HeadingParts&) const = default;
};
HeadingParts splitHeading(const QString& title);

// The lists after moving scene `from` to `to`: outline entries travel with the scene before them (the
// one with the largest documentOrder below theirs), entries before the first scene stay in front, and
// documentOrder and the scene numbers are assigned afresh. Indexes outside the list give the lists
// unchanged.
struct SceneLists {
    QList<SceneEntity> scenes;
    QList<OutlineEntity> outlines;
};
SceneLists reorderSceneLists(const QList<SceneEntity>& scenes, const QList<OutlineEntity>& outlines,
                             int fromIndex, int toIndex);

// A line written by the scene generator: an element type key and its text.
struct GeneratedLine {
    QString type;
    QString content;
};

// Document edits on scene blocks (a scene heading and every block up to the next scene heading). Each is
// one update of the document; the text before the first scene heading is never part of a scene block.
// Moves scene block `from` to the place of scene `to` in one update tagged `scene-reorder`; the cursor
// ends at the start of the moved heading. False (logged) when an index is outside the scene blocks.
bool moveSceneBlock(ScreenplayDocument& document, int fromIndex, int toIndex);
// Appends one element per line at the end; returns the block number of the first new element (-1 when
// there were no lines).
int appendGeneratedLines(ScreenplayDocument& document, const QList<GeneratedLine>& lines);
// Replaces scene block `sceneIndex` (the last one reaches to the end of the document) by one element per
// line; returns the block number of the first new element, -1 when there is no such scene (logged).
int replaceSceneBlock(ScreenplayDocument& document, int sceneIndex, const QList<GeneratedLine>& lines);

// The editor side of the scene sidebar and the timeline for one open document: goes to scenes, follows
// the cursor to report the active scene while scroll sync is on, moves scenes in the lists and in the
// text, and takes in generated scenes. The document and the store must outlive it.
class SceneNavigation : public QObject {
    Q_OBJECT
public:
    // Writes the renumbered scenes of a move to the records (the moved-scenes save); may throw
    // lumora::Error. Unset, a move changes the lists and the text only.
    using MovedScenesSaver = std::function<void(const QString& scriptId, const QList<SceneEntity>& scenes)>;

    SceneNavigation(ScriptStore& store, ScreenplayDocument& document, Scheduler& scheduler,
                    QObject* parent = nullptr);
    ~SceneNavigation() override;

    ScreenplayDocument& document() { return m_document; }

    void setMovedScenesSaver(MovedScenesSaver saver) { m_saver = std::move(saver); }

    bool scrollSyncEnabled() const { return m_scrollSync; }
    // Off clears the active scene; on recomputes it from the cursor.
    void setScrollSyncEnabled(bool on);
    const std::optional<QString>& activeSceneId() const { return m_activeSceneId; }
    // The moved scenes are being written.
    bool isSavingEntities() const { return m_saving; }

    // Puts the cursor at the start of the scene's heading and asks the view to bring it to the top.
    // False (logged) for an unknown id or a missing heading.
    bool goToScene(const QString& sceneId);
    // Moves a scene in the lists, the records and the text. Equal indexes change nothing.
    void moveScene(int fromIndex, int toIndex);
    // The generated scenes at the end of the text.
    void appendGeneratedScenes(const QList<GeneratedLine>& lines);
    // A regenerated scene in place of the old one. False (logged) for an unknown id or a missing heading.
    bool regenerateScene(const QString& sceneId, const QList<GeneratedLine>& lines);

    // Recomputes the active scene from the cursor (done on its own after selection and text changes).
    void refreshActiveScene();

Q_SIGNALS:
    void activeSceneIdChanged(const std::optional<QString>& sceneId);
    void isSavingEntitiesChanged(bool saving);
    // The view should scroll smoothly so that the text at this position is at the top.
    void scrollToTopRequested(int position);
    // After a move: the editor should take the keyboard focus.
    void focusRequested();
    // New elements went in at these block numbers; the view fades them in and scrolls to the first.
    void generatedBlocksInserted(int firstBlock, int count);

private:
    void onUpdate(bool documentChanged, bool sceneReorder);
    void setActive(const std::optional<QString>& id);
    void saveMovedScenes(const QList<SceneEntity>& scenes);

    ScriptStore& m_store;
    ScreenplayDocument& m_document;
    Scheduler& m_scheduler;
    MovedScenesSaver m_saver;
    int m_listener = 0;
    TimerId m_startTimer = 0;
    bool m_documentGone = false;
    bool m_scrollSync = true;
    bool m_moving = false;
    bool m_saving = false;
    std::optional<QString> m_activeSceneId;
};

} // namespace lumora
