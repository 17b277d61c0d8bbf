// The pagination run on generated scripts of about 120 and 300 pages, over the stored document and over
// the live QTextDocument (which is what the view runs on every keystroke).
// Run: pagination_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "bench_gui_main.h"
#include "editor/document_binding.h"
#include "editor/pagination.h"
#include "editor/pagination_cache.h"
#include "editor/screenplay_layout.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include "bench_random.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>

using namespace lumora;

namespace {

using lumora::bench::Lcg;

const char* const kWords[] = {"the", "rain", "keeps", "falling", "on", "a", "window", "she", "never", "opens",
                              "slowly", "door", "light", "quiet", "letter", "across", "table", "he", "waits"};

QString sentence(Lcg& random, int words)
{
    QString out;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            out += u' ';
        out += QString::fromLatin1(kWords[random.below(int(std::size(kWords)))]);
    }
    return out;
}

const char* const kHanWords[] = {"雨", "一直", "下着", "窗户", "她", "从不", "打开", "慢慢地", "门", "灯光",
                                 "安静", "信", "穿过", "桌子", "他", "等着", "走进", "房间", "看见"};

// Chinese runs its words together and ends its sentences with an ideographic full stop.
QString hanSentence(Lcg& random, int words)
{
    QString out;
    for (int i = 0; i < words; ++i)
        out += QString::fromUtf8(kHanWords[random.below(int(std::size(kHanWords)))]);
    return out + QStringLiteral("。");
}

Block element(const char* type, const QString& text)
{
    return Block::makeElement(QString::fromLatin1(type), text);
}

// Scenes of a heading, action and a few exchanges, with an act outline now and then and a rare manual
// break, until the run counts the requested pages.
Document generatedScript(int pages, bool chinese = false)
{
    Lcg random;
    auto sentence = [&random, chinese](int words) { return chinese ? hanSentence(random, words) : ::sentence(random, words); };
    Document d;
    while (true) {
        for (int scene = 0; scene < 20; ++scene) {
            if (scene == 0)
                d.blocks.push_back(Block::makeOutline(1, QStringLiteral("ACT")));
            d.blocks.push_back(element("heading", QStringLiteral("INT. KITCHEN - DAY")));
            d.blocks.push_back(element("action", sentence(8 + random.below(40))));
            const int exchanges = 2 + random.below(5);
            for (int i = 0; i < exchanges; ++i) {
                d.blocks.push_back(element("character", QStringLiteral("ANNA")));
                if (random.below(4) == 0)
                    d.blocks.push_back(element("parenthetical", QStringLiteral("(quietly)")));
                d.blocks.push_back(element("dialogue", sentence(4 + random.below(30))));
            }
            if (random.below(30) == 0)
                d.blocks.push_back(Block::makePageBreak());
            d.blocks.push_back(element("transition", QStringLiteral("CUT TO:")));
        }
        if (pageCount(paginate(d)) >= pages)
            return d;
    }
}

const Document& script(int pages)
{
    static std::map<int, Document> cache;
    auto it = cache.find(pages);
    if (it == cache.end())
        it = cache.emplace(pages, generatedScript(pages)).first;
    return it->second;
}

void BM_PaginateStored(benchmark::State& state)
{
    const Document& d = script(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(paginate(d));
    state.counters["blocks"] = double(d.blocks.size());
    state.counters["pages"] = pageCount(paginate(d));
}
BENCHMARK(BM_PaginateStored)->Arg(120)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same run over a Chinese script, whose lines are measured in cells and broken between characters.
void BM_PaginateStoredChinese(benchmark::State& state)
{
    const Document d = generatedScript(int(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(paginate(d));
    state.counters["blocks"] = double(d.blocks.size());
    state.counters["pages"] = pageCount(paginate(d));
}
BENCHMARK(BM_PaginateStoredChinese)->Arg(120)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_PaginateLive(benchmark::State& state)
{
    const Document& d = script(int(state.range(0)));
    QTextDocument live;
    DocumentBinding::build(d, live);
    for (auto _ : state)
        benchmark::DoNotOptimize(paginate(live));
    state.counters["blocks"] = double(live.blockCount());
    state.counters["pages"] = pageCount(paginate(live));
}
BENCHMARK(BM_PaginateLive)->Arg(120)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What the page view does after a keystroke: one element gains a word, then the page starts again.
void paginateCachedAfterTyping(benchmark::State& state, const PageLayoutOptions& options)
{
    const Document& d = script(int(state.range(0)));
    QTextDocument live;
    DocumentBinding::build(d, live);
    live.setDocumentLayout(new ScreenplayLayout(&live));
    PaginationCache cache;
    cache.setOptions(options);
    cache.attach(&live);
    QTextCursor cursor(live.findBlockByNumber(live.blockCount() / 2));
    for (auto _ : state) {
        state.PauseTiming(); // the edit and its layout are the keystroke's, not the pagination's
        cursor.insertText(QStringLiteral("word "));
        state.ResumeTiming();
        benchmark::DoNotOptimize(cache.pageStarts());
    }
    state.counters["blocks"] = double(live.blockCount());
    state.counters["pages"] = pageCount(cache.pageStarts());
}

void BM_PaginateCachedAfterTyping(benchmark::State& state) { paginateCachedAfterTyping(state, {}); }
// The industry layout measures each element as printed (a word wrap) and walks by its rules.
void BM_PaginateCachedAfterTypingIndustry(benchmark::State& state)
{
    paginateCachedAfterTyping(state, {PageLayoutStyle::Industry});
}
// A fixed count: a run that takes microseconds would otherwise type for minutes between the timings.
BENCHMARK(BM_PaginateCachedAfterTypingIndustry)->Arg(120)->Arg(300)->Arg(1000)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaginateCachedAfterTyping)->Arg(120)->Arg(300)->Arg(1000)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace

LUMORA_BENCHMARK_GUI_MAIN()
