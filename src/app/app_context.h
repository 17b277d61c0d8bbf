#pragma once

#include "app/draft_script_writer.h"
#include "common/scheduler.h"
#include "editor/script_store.h"

#include <memory>

namespace lumora {

// The composition root: builds the services and stores once and hands them out by reference.
class AppContext {
public:
    AppContext();
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Scheduler& scheduler() { return m_scheduler; }
    ScriptStore& scriptStore() { return m_scriptStore; }
    ScriptContentWriter& scriptWriter() { return m_scriptWriter; }

    // Opens the sample screenplay that ships with the program.
    void openSampleScript();

private:
    TimerScheduler m_scheduler;
    ScriptStore m_scriptStore;
    DraftScriptWriter m_scriptWriter;
};

} // namespace lumora
