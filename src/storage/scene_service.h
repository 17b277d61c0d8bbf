#pragma once

#include "storage/record_access.h"
#include "storage/tree_summaries.h"

#include <vector>

namespace lumora {

// The `scenes` and `outlines` collections: the headings of a script, both placed by documentOrder.
// Reads never throw; saves throw lumora::Error.
class SceneService {
public:
    explicit SceneService(RecordAccess access);

    // Throw "Scene ID is required" / "Outline ID is required" or the save's failure.
    void saveScene(const Record& scene);
    void saveOutline(const Record& outline);

    // By documentOrder ascending.
    std::vector<Record> listScenes(const QString& scriptId) const;
    // The scenes of all these scripts, by script and then document order.
    std::vector<SceneSummary> listScenesOfScripts(const QStringList& scriptIds) const;
    std::vector<Record> listOutlines(const QString& scriptId) const;

    // color := colour, removed when empty; false when the record does not exist or the write fails.
    bool setSceneColor(const QString& id, const QString& color);
    bool setOutlineColor(const QString& id, const QString& color);

private:
    mutable RecordAccess m_access;
};

} // namespace lumora
