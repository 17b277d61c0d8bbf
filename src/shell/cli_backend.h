#pragma once

#include "common/paths.h"
#include "common/scheduler.h"
#include "kit/local_settings.h"
#include "sync/auth_client.h"
#include "sync/backend_client.h"
#include "sync/secret_store.h"

#include <QString>
#include <QTextStream>

#include <memory>

namespace lumora {

// The editor's way to the backend for one data folder, without its window: the same settings, the
// same keychain entry and the same session rules. noKeychain is told on err when no keychain answers.
struct CliBackend {
    CliBackend(QTextStream& err, const QString& noKeychain)
        : settings(userDataDir()), backend(BackendSettings::fromBuildAndEnvironment(), scheduler),
          secrets(std::make_unique<KeychainSecretStore>(QStringLiteral("Lumora")),
                  [&err, noKeychain] { err << noKeychain << '\n'; }),
          auth(backend, secrets)
    {
    }

    TimerScheduler scheduler;
    LocalSettings settings;
    BackendClient backend;
    FallbackSecretStore secrets;
    AuthClient auth;
};

} // namespace lumora
