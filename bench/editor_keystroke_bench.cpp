// Keystroke latency in the real editor widget: from the key press to the updated layout of the edited
// block, typing a letter, pressing Enter and pressing Tab in a 120-page and a 300-page script.
// Reports the median and the 99th percentile of single keystrokes as counters (microseconds). The
// paginated cases also count the page view's run on the frame after each key. The journal cases type
// at 35 ms a key with the journal on: the keys alone, and the journal's turn on the interface thread
// (reading the document; its text is made and written on the journal's own thread), against the same
// pace with the journal off. The spelling cases type with the spelling checker on, once the whole
// script has been checked, each key's check answered before the next key (untimed), against the same
// pace with the checker off; and the first check of a whole generated script.
#include "common/scheduler.h"
#include "editor/editor_session.h"
#include "editor/page_view.h"
#include "editor/screenplay_layout.h"
#include "editor/script_content_writer.h"
#include "editor/script_decorations.h"
#include "editor/script_store.h"
#include "editor/spell_marks.h"
#include "editor/spell_service.h"
#include "kit/local_settings.h"
#include "editor/ui/script_editor.h"
#include "common/constants.h"
#include "storage/script_journal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include "bench_gui_main.h"
#include "bench_screenplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>

using namespace lumora;

namespace {

class NullWriter final : public ScriptContentWriter {
public:
    void saveScriptContent(const QString&, const QString&, bool) override {}
    void saveCursorPosition(const QString&, const QString&) override {}
    ScriptJournal* journal() override { return journalToUse; }
    ScriptJournal* journalToUse = nullptr;
};

QString scriptOfBlocks(int targetBlocks)
{
    QFile f(QStringLiteral(":/sample/sample_script.json"));
    f.open(QIODevice::ReadOnly);
    const DocumentParseResult sample = parseDocument(QString::fromUtf8(f.readAll()));
    Document d;
    while (sample.ok() && int(d.blocks.size()) < targetBlocks)
        d.blocks.insert(d.blocks.end(), sample.document->blocks.begin(), sample.document->blocks.end());
    return serializeDocument(d);
}

struct Editor {
    ManualScheduler scheduler;
    ScriptStore store;
    NullWriter writer;
    std::unique_ptr<EditorSession> session;
    ScriptEditor view;

    explicit Editor(int blocks, bool paginated = false, ScriptJournal* journal = nullptr)
    {
        writer.journalToUse = journal;
        store.setActiveScript(QStringLiteral("bench"), scriptOfBlocks(blocks), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        view.attachSession(session.get());
        view.setPaginationEnabled(paginated);
        view.resize(1200, 900);
        view.show();
        scheduler.advance(1000); // the first pagination run and the scene numbers are done
        QApplication::processEvents();
        // The middle of the script, at the end of an action line.
        QTextBlock b = view.document()->findBlockByNumber(blocks / 2);
        while (b.isValid() && DocumentBinding::scriptTypeOf(b) != QLatin1String("action"))
            b = b.next();
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock);
        view.setTextCursor(c);
        view.ensureCursorVisible();
        QApplication::processEvents();
    }

    // One key, then what a frame needs: the edited block's geometry.
    void key(Qt::Key k)
    {
        QTest::keyClick(&view, k, Qt::NoModifier);
        view.screenplayLayout()->blockRect(view.textCursor().block());
    }
};

// The spelling checker with the system's English dictionary, on settings of its own.
struct Spelling {
    QTemporaryDir home;
    LocalSettings settings{home.path()};
    SpellService service{settings, [] {
                             SpellService::Options o;
                             o.interfaceLanguage = [] { return QStringLiteral("en"); };
                             return o;
                         }()};

    static void waitIdle(SpellMarks& marks)
    {
        if (marks.isIdle())
            return;
        QSignalSpy idle(&marks, &SpellMarks::idle);
        idle.wait(60000);
    }
};

void report(benchmark::State& state, std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    if (us.empty())
        return;
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// One benchmark per key: the latency of single presses, with their median and 99th percentile.
// `between` runs untimed after each key.
void measureKeys(benchmark::State& state, Editor& e, Qt::Key key, const std::function<void()>& between = {})
{
    std::vector<double> us;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        e.key(key);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
        if (between) {
            state.PauseTiming();
            between();
            state.ResumeTiming();
        }
    }
    report(state, us);
}

void measureKey(benchmark::State& state, Qt::Key key)
{
    Editor e(int(state.range(0)));
    measureKeys(state, e, key);
}

// With the page view on: the key, then the next frame, where the page view's coalesced run happens.
void measurePaginatedKey(benchmark::State& state, Qt::Key key)
{
    Editor e(int(state.range(0)), true);
    PageView& pages = e.view.decorations()->pages();
    const int runsBefore = pages.runCount();
    std::vector<double> us;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        e.key(key);
        e.scheduler.advance(PageView::FRAME_MS);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    report(state, us);
    state.counters["pages"] = double(pages.pageStarts().size() + 1);
    state.counters["runs_per_key"] = double(pages.runCount() - runsBefore) / double(std::max<size_t>(1, us.size()));
}

// Typing at 35 ms a key with the journal on. timeJournal: what is timed is the journal's turn on the
// interface thread (one key, then time moved on to the journal's delay); else the keys alone, with time
// moved on by 35 ms between them (untimed), so the journal works beside them as it does while typing.
void measureJournaled(benchmark::State& state, bool timeJournal, bool journalOn = true)
{
    QTemporaryDir dir;
    ScriptJournal journal(dir.filePath(QStringLiteral("journal")));
    Editor e(int(state.range(0)), false, journalOn ? &journal : nullptr);
    std::vector<double> us;
    QElapsedTimer t;
    for (auto _ : state) {
        if (timeJournal) {
            e.key(Qt::Key_A);
            t.start();
            e.scheduler.advance(JOURNAL_DELAY);
        } else {
            t.start();
            e.key(Qt::Key_A);
        }
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
        if (!timeJournal)
            e.scheduler.advance(35);
    }
    journal.waitUntilWritten();
    report(state, us);
    state.counters["journal_writes"] = journal.writtenCount();
}

// The latency of single presses with the spelling checker on, once the whole script is checked; with
// spellingOn false, the same run with the checker switched off, at the same pace between keys.
// Unpaced, the keys follow each other as in the plain cases, and the checks wait for the end.
void measureSpellingKey(benchmark::State& state, Qt::Key key, bool spellingOn = true, bool paced = true)
{
    Spelling spelling;
    Editor e(int(state.range(0)));
    e.view.setSpellService(&spelling.service);
    if (!spellingOn)
        spelling.service.setEnabled(false);
    SpellMarks& marks = *e.view.spellMarks();
    if (spellingOn)
        Spelling::waitIdle(marks);
    if (!paced) {
        measureKeys(state, e, key);
        return;
    }
    measureKeys(state, e, key, [&] {
        // The same pause either way: a millisecond of the event loop (where the check's answer is
        // painted), then, with the checker on, whatever of its answer is still missing.
        QTest::qWait(1);
        if (spellingOn)
            Spelling::waitIdle(marks);
    });
}

// The first check of a whole script, from opening it to its last result: wall time, and the share of it
// the interface thread spent (reading blocks, sending them, taking the results and repainting).
void BM_CheckWholeScript(benchmark::State& state)
{
    Spelling spelling;
    Editor e(int(state.range(0)));
    // A generated script: the sample repeated would be checked once per distinct text only.
    e.session->document().setDocument(bench::screenplay_parts::generateScreenplay(int(state.range(0))));
    QApplication::processEvents();
    for (auto _ : state) {
        int repaints = 0;
        e.view.setSpellService(nullptr);
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuBefore = std::clock();
        e.view.setSpellService(&spelling.service);
        SpellMarks& marks = *e.view.spellMarks();
        QObject::connect(&marks, &SpellMarks::repaintNeeded, [&] { ++repaints; });
        Spelling::waitIdle(marks);
        state.counters["wall_ms"] = double(wall.nsecsElapsed()) / 1e6;
        state.counters["process_cpu_ms"] = double(std::clock() - cpuBefore) * 1000.0 / CLOCKS_PER_SEC;
        state.counters["repaints"] = repaints;
    }
}

void BM_TypeLetter(benchmark::State& state) { measureKey(state, Qt::Key_A); }
void BM_TypeLetterSpelling(benchmark::State& state) { measureSpellingKey(state, Qt::Key_A); }
void BM_EnterSpelling(benchmark::State& state) { measureSpellingKey(state, Qt::Key_Return); }
void BM_TypeLetterSpellingUnpaced(benchmark::State& state) { measureSpellingKey(state, Qt::Key_A, true, false); }
void BM_EnterSpellingUnpaced(benchmark::State& state) { measureSpellingKey(state, Qt::Key_Return, true, false); }
void BM_TypeLetterSpellingOff(benchmark::State& state) { measureSpellingKey(state, Qt::Key_A, false); }
void BM_EnterSpellingOff(benchmark::State& state) { measureSpellingKey(state, Qt::Key_Return, false); }
void BM_TypeLetterAtPaceJournalOff(benchmark::State& state) { measureJournaled(state, false, false); }
void BM_TypeLetterJournalOn(benchmark::State& state) { measureJournaled(state, false); }
void BM_JournalTurn(benchmark::State& state) { measureJournaled(state, true); }
void BM_Enter(benchmark::State& state) { measureKey(state, Qt::Key_Return); }
void BM_Tab(benchmark::State& state) { measureKey(state, Qt::Key_Tab); }
void BM_TypeLetterPaginated(benchmark::State& state) { measurePaginatedKey(state, Qt::Key_A); }
void BM_EnterPaginated(benchmark::State& state) { measurePaginatedKey(state, Qt::Key_Return); }

// 4,000 and 10,000 blocks: about 120 and 300 pages of the sample script; the paginated keys also at
// 33,000, about 1,000 pages.
BENCHMARK(BM_TypeLetter)->Arg(4000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Enter)->Arg(4000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckWholeScript)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeLetterSpelling)->Arg(4000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterSpelling)->Arg(4000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeLetterSpellingUnpaced)->Arg(4000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterSpellingUnpaced)->Arg(4000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeLetterSpellingOff)->Arg(4000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterSpellingOff)->Arg(4000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tab)->Arg(4000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeLetterAtPaceJournalOff)->Arg(4000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeLetterJournalOn)->Arg(4000)->Arg(10000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalTurn)->Arg(4000)->Arg(10000)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeLetterPaginated)->Arg(4000)->Arg(10000)->Arg(33000)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnterPaginated)->Arg(4000)->Arg(10000)->Arg(33000)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

LUMORA_BENCHMARK_WIDGETS_MAIN()
