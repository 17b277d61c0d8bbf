#pragma once

// The main of a benchmark that needs fonts or a text layout: a QGuiApplication on the offscreen
// platform around Google Benchmark (BENCHMARK_MAIN creates no application).

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#define LUMORA_BENCHMARK_GUI_MAIN()                                                                           \
    int main(int argc, char** argv)                                                                           \
    {                                                                                                         \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                              \
        QGuiApplication app(argc, argv);                                                                      \
        benchmark::Initialize(&argc, argv);                                                                   \
        benchmark::RunSpecifiedBenchmarks();                                                                  \
        benchmark::Shutdown();                                                                                \
        return 0;                                                                                             \
    }
