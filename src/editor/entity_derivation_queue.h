#pragma once

#include "common/constants.h"
#include "common/debouncer.h"
#include "editor/script_entities.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lumora {

class Scheduler;
struct Document;

inline constexpr int ENTITY_CALC_DEBOUNCE_TIME = ENTITY_DERIVATION_DELAY;

// The program's single queue of entity derivations. A request waits until none has arrived for the
// debounce time; then only the latest one is calculated and handed to its own completion. Earlier
// requests are dropped whichever script they came from, and their completions never run.
class EntityDerivationQueue {
public:
    // scriptId is the script the request was made for, so a completion can tell a result for a script
    // that is no longer open; document is the one the lists were derived from.
    using Completion =
        std::function<void(const QString& scriptId, const ScriptEntities& entities, const Document& document)>;

    explicit EntityDerivationQueue(Scheduler& scheduler, qint64 delayMs = ENTITY_CALC_DEBOUNCE_TIME);
    EntityDerivationQueue(const EntityDerivationQueue&) = delete;
    EntityDerivationQueue& operator=(const EntityDerivationQueue&) = delete;

    // The document is the editor's own, taken as it was written: deriving from it spares reading back
    // the stored text, which on a feature-length script costs more than the derivation itself.
    void request(std::shared_ptr<const Document> document, const QString& scriptId, Completion completion);
    // True from a request until its result has been handed over (or it was cancelled).
    bool isPending() const { return m_pending.has_value(); }
    // Drops the waiting request without running it.
    void cancel();
    // Runs the waiting request now instead of after the delay.
    void flush();

private:
    struct Request {
        std::shared_ptr<const Document> document;
        QString scriptId;
        Completion completion;
    };
    void run();

    std::optional<Request> m_pending;
    Debouncer m_debouncer;
};

} // namespace lumora
