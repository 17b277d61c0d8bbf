#pragma once

#include <QString>
#include <QUrl>

namespace lumora {

// Where the backend lives: its project URL and public (publishable) key. Both come from the build
// (empty by default) and may be replaced at run time by LUMORA_BACKEND_URL / LUMORA_BACKEND_KEY.
struct BackendSettings {
    QString url;
    QString key;

    // The build's values with the environment's overrides.
    static BackendSettings fromBuildAndEnvironment();
    // isSupabaseConfigured: both values given and the URL one this client will speak to.
    bool isConfigured() const;
    // Why the URL is refused, empty when it is usable: plain http only to a loopback address (tokens
    // would cross the network in the clear otherwise), https anywhere else.
    static QString urlProblem(const QUrl& url);
};

// The error of every account operation on a build or run without a usable backend.
inline QString notConfiguredError() { return QStringLiteral("Supabase not configured"); }

} // namespace lumora
