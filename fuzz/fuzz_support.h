#pragma once

// What every harness shares: a property check that stops the run where it fails, and the quiet
// message handler (readers warn on every odd input; printing those slows a run to a crawl).

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace lumora::fuzz {

// A failed property aborts, so libFuzzer keeps the input; the line tells which property it was.
#define LUMORA_FUZZ_CHECK(condition)                                                                          \
    do {                                                                                                      \
        if (!(condition)) {                                                                                   \
            std::fprintf(stderr, "property failed at %s:%d: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                     \
        }                                                                                                     \
    } while (0)

inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

} // namespace lumora::fuzz
