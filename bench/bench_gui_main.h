#pragma once

// The main of a benchmark that needs fonts, a text layout or widgets: an application on the offscreen
// platform around Google Benchmark (BENCHMARK_MAIN creates no application).

#include <QApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#define LUMORA_BENCHMARK_MAIN_WITH(Application)                                                               \
    int main(int argc, char** argv)                                                                           \
    {                                                                                                         \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                              \
        Application app(argc, argv);                                                                          \
        benchmark::Initialize(&argc, argv);                                                                   \
        benchmark::RunSpecifiedBenchmarks();                                                                  \
        benchmark::Shutdown();                                                                                \
        return 0;                                                                                             \
    }

#define LUMORA_BENCHMARK_GUI_MAIN() LUMORA_BENCHMARK_MAIN_WITH(QGuiApplication)
// For benchmarks of widgets.
#define LUMORA_BENCHMARK_WIDGETS_MAIN() LUMORA_BENCHMARK_MAIN_WITH(QApplication)
