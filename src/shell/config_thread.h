#pragma once

#include "shell/app_config.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace lumora {

inline constexpr std::size_t CONFIG_THREAD_STACK_SIZE = std::size_t(8) * 1024 * 1024;

struct ConfigBuildResult {
    enum class Status { Built, ThreadNotCreated, BuildFailed };
    Status status = Status::BuildFailed;
    std::optional<AppConfig> config; // set exactly when status is Built
    QString error;                   // why, when not Built
};

// Runs build on a new thread with the given stack size and joins it before returning. The thread
// shares nothing with the caller but the returned value; an exception thrown by build is reported as
// BuildFailed with its message.
ConfigBuildResult buildConfigOnDedicatedThread(const std::function<AppConfig()>& build = makeAppConfig,
                                               std::size_t stackSize = CONFIG_THREAD_STACK_SIZE);

} // namespace lumora
