// lumora-devserver: the subset of the hosted backend's HTTP API that Lumora uses, on a local
// PostgreSQL with the project's migrations. Configured through environment variables (see
// settings.h); `--port-file PATH` also writes the bound port to PATH once the server listens.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <pthread.h>

#include "crypto.h"
#include "database.h"
#include "server.h"
#include "settings.h"

using namespace lumora::devserver;

namespace {

bool writePortFile(const std::string &path, int port) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << "\n";
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool schemaPresent(Database &db) {
    const Rows rows = db.execAsLogin(
        "select to_regprocedure('public.bulk_upsert_with_conflict_resolution(text,jsonb)') is not null "
        "and to_regprocedure('auth.session_active(uuid,uuid)') is not null");
    return rows.count() == 1 && rows.text(0, 0) == "t";
}

}  // namespace

int main(int argc, char **argv) {
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port-file" && i + 1 < argc) {
            portFile = argv[++i];
        } else {
            std::cerr << "usage: lumora-devserver [--port-file PATH]\n"
                         "Settings come from LUMORA_DEVSERVER_* and LUMORA_LLM_* environment variables.\n";
            return arg == "--help" ? 0 : 2;
        }
    }

    SettingsResult loaded = loadSettings([](const char *name) { return std::getenv(name); });
    for (const auto &error : loaded.errors)
        std::cerr << "[Devserver] Setting: " << error << "\n";
    if (!loaded.errors.empty())
        return 2;
    Settings &settings = loaded.settings;
    if (!portFile.empty())
        settings.portFile = portFile;
    if (!initCrypto()) {
        std::cerr << "[Devserver] libsodium could not start\n";
        return 1;
    }

    // Signals go to one waiting thread, never to the workers.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Database db(settings.databaseUrl, settings.threads, settings.statementTimeoutMs);
    try {
        db.open();
        if (!schemaPresent(db)) {
            std::cerr << "[Devserver] The database lacks the auth bootstrap or the migrations\n";
            return 1;
        }
    } catch (const std::exception &e) {
        std::cerr << "[Devserver] " << e.what() << "\n";
        return 1;
    }

    Server server(settings, db);
    const int port = server.bind();
    if (port < 0) {
        std::cerr << "[Devserver] Cannot listen on " << settings.host << ":" << settings.port << "\n";
        return 1;
    }
    if (!settings.portFile.empty() && !writePortFile(settings.portFile, port)) {
        std::cerr << "[Devserver] Cannot write the port file\n";
        return 1;
    }
    std::cout << "[Devserver] Listening on http://" << settings.host << ":" << port << std::endl;

    std::thread stopper([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    const bool served = server.run();
    // run() also ends on its own when listening fails; wake the stopper so it can be joined.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::cout << "[Devserver] Stopped" << std::endl;
    return served ? 0 : 1;
}
