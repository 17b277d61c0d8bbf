// Cost of one keystroke and of one viewport paint in a QTextEdit showing a screenplay through
// ScreenplayLayout, at 4,000, 12,000 and 40,000 blocks. The figures to read are the median_us and
// p99_us counters: they should stay flat as the document grows. The Stock* runs show the same
// keystroke through QTextEdit's own layout, for contrast.

#include "editor/screenplay_layout.h"

#include "common/constants.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace lumora;

enum Element { Heading, Action, Character, Dialogue, Parenthetical, Transition };

constexpr qreal kRem = REM_PX;

BlockStyle elementStyle(const QTextBlock& block)
{
    BlockStyle style;
    switch (block.userState()) {
    case Heading:
        style.topSpace = 3 * kRem;
        style.bottomSpace = kRem;
        break;
    case Action:
        style.topSpace = kRem;
        style.bottomSpace = kRem;
        break;
    case Character:
        style.alignment = Qt::AlignHCenter;
        if (block.previous().userState() == Dialogue)
            style.topSpace = kRem;
        break;
    case Dialogue:
        style.maxWidth = DIALOGUE_COLUMN_MAX_REM * kRem;
        style.alignment = Qt::AlignHCenter;
        break;
    case Parenthetical:
        style.alignment = Qt::AlignHCenter;
        break;
    case Transition:
        style.alignment = Qt::AlignRight;
        break;
    default:
        break;
    }
    return style;
}

// About 40 blocks per page, in the rhythm of a real script.
void fillScript(QTextDocument& doc, int blocks)
{
    static const struct {
        Element element;
        const char* text;
    } pattern[] = {
        {Heading, "int. lighthouse - night"},
        {Action, "Rain hammers the glass. Below, the sea throws itself against the rocks, again and again, as "
                 "if it has a grudge against the land that it will never settle."},
        {Character, "mara"},
        {Parenthetical, "(quietly)"},
        {Dialogue, "You kept the lamp burning all these years. Nobody asked you to. Nobody even knew."},
        {Character, "tomas"},
        {Dialogue, "Somebody had to."},
        {Action, "He turns back to the lens."},
        {Transition, "CUT TO:"},
    };
    constexpr int patternSize = int(sizeof(pattern) / sizeof(pattern[0]));
    QStringList lines;
    lines.reserve(blocks);
    for (int i = 0; i < blocks; ++i)
        lines << QString::fromLatin1(pattern[i % patternSize].text);
    doc.setPlainText(lines.join(QLatin1Char('\n')));
    int i = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next(), ++i)
        block.setUserState(pattern[i % patternSize].element);
}

QFont scriptFont()
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(EDITOR_FONT_SIZE_DEFAULT);
    return font;
}

// A shown editor scrolled to the middle of a detached-built document, the caret in an action block.
struct Editor {
    explicit Editor(int blocks, bool stockLayout = false)
    {
        doc.setDefaultFont(scriptFont());
        fillScript(doc, blocks);
        if (stockLayout) {
            applyBlockFormats();
        } else {
            auto* layout = new ScreenplayLayout(&doc);
            layout->setStyleProvider(elementStyle);
            doc.setDocumentLayout(layout);
        }
        edit.setDocument(&doc);
        edit.resize(1200, 900);
        edit.show();
        QTextBlock middle = doc.findBlockByNumber(blocks / 2);
        while (middle.userState() != Action)
            middle = middle.next();
        QTextCursor cursor(middle);
        cursor.movePosition(QTextCursor::EndOfWord);
        edit.setTextCursor(cursor);
        edit.ensureCursorVisible();
        settle();
    }

    // The stock layout can only show the elements through block formats.
    void applyBlockFormats()
    {
        QTextCursor cursor(&doc);
        cursor.beginEditBlock();
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            const BlockStyle style = elementStyle(block);
            QTextBlockFormat format;
            format.setTopMargin(style.topSpace);
            format.setBottomMargin(style.bottomSpace);
            format.setAlignment(style.alignment);
            format.setLineHeight(style.lineHeightFactor * 100, QTextBlockFormat::ProportionalHeight);
            if (style.maxWidth > 0) {
                format.setLeftMargin(160);
                format.setRightMargin(160);
            }
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
        cursor.endEditBlock();
    }

    // Delivers pending repaints and notifications outside the timed region.
    void settle()
    {
        QCoreApplication::processEvents();
        edit.viewport()->repaint();
        QCoreApplication::processEvents();
    }

    void sendKey(int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&edit, &release);
    }

    QTextDocument doc;
    QTextEdit edit;
};

class Samples {
public:
    template <typename F>
    void time(benchmark::State& state, F&& work)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        m_micros.push_back(elapsed.count() * 1e6);
    }

    void report(benchmark::State& state)
    {
        if (m_micros.empty())
            return;
        std::sort(m_micros.begin(), m_micros.end());
        state.counters["median_us"] = m_micros[m_micros.size() / 2];
        state.counters["p99_us"] = m_micros[std::min(m_micros.size() - 1, m_micros.size() * 99 / 100)];
    }

private:
    std::vector<double> m_micros;
};

// A character typed into the middle block through QTextCursor: the document edit and the layout's
// update, as the editor's own input path will do it. Typing and deleting alternate so the block
// keeps its size.
void runCursorKeystroke(benchmark::State& state, bool stockLayout)
{
    Editor editor(int(state.range(0)), stockLayout);
    QTextCursor cursor = editor.edit.textCursor();
    Samples samples;
    bool type = true;
    for (auto _ : state) {
        samples.time(state, [&] {
            if (type)
                cursor.insertText(QStringLiteral("x"));
            else
                cursor.deletePreviousChar();
        });
        type = !type;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    samples.report(state);
}

void BM_CursorKeystroke(benchmark::State& state)
{
    runCursorKeystroke(state, false);
}

void BM_StockCursorKeystroke(benchmark::State& state)
{
    runCursorKeystroke(state, true);
}

// The whole key path through QTextEdit: key event, edit, layout, caret rect and ensureCursorVisible.
void BM_KeyEvent(benchmark::State& state)
{
    Editor editor(int(state.range(0)));
    Samples samples;
    bool type = true;
    for (auto _ : state) {
        samples.time(state, [&] {
            if (type)
                editor.sendKey(Qt::Key_X, QStringLiteral("x"));
            else
                editor.sendKey(Qt::Key_Backspace, QString());
        });
        type = !type;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    samples.report(state);
}

// One full paint of the 1200 x 900 viewport.
void BM_PaintViewport(benchmark::State& state)
{
    Editor editor(int(state.range(0)));
    QImage target(editor.edit.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    Samples samples;
    for (auto _ : state) {
        samples.time(state, [&] { editor.edit.viewport()->render(&target); });
    }
    samples.report(state);
}

// A keystroke followed by the paint it causes: the time from key press to a new frame.
void BM_KeystrokeAndPaint(benchmark::State& state)
{
    Editor editor(int(state.range(0)));
    QImage target(editor.edit.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    Samples samples;
    bool type = true;
    for (auto _ : state) {
        samples.time(state, [&] {
            if (type)
                editor.sendKey(Qt::Key_X, QStringLiteral("x"));
            else
                editor.sendKey(Qt::Key_Backspace, QString());
            editor.edit.viewport()->render(&target);
        });
        type = !type;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    samples.report(state);
}

// Installing the layout on a detached-built document, attaching it to a shown editor and painting
// the first screen: what opening a script costs on top of building its text.
void BM_AttachAndFirstPaint(benchmark::State& state)
{
    Samples samples;
    for (auto _ : state) {
        state.PauseTiming();
        QTextDocument doc;
        doc.setDefaultFont(scriptFont());
        fillScript(doc, int(state.range(0)));
        QTextEdit edit;
        edit.resize(1200, 900);
        edit.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        samples.time(state, [&] {
            auto* layout = new ScreenplayLayout(&doc);
            layout->setStyleProvider(elementStyle);
            doc.setDocumentLayout(layout);
            edit.setDocument(&doc);
            edit.viewport()->repaint();
        });
        state.PauseTiming();
        edit.setDocument(nullptr);
        state.ResumeTiming();
    }
    samples.report(state);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(4000)->Arg(12000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CursorKeystroke)->Apply(sizes);
BENCHMARK(BM_KeyEvent)->Apply(sizes);
BENCHMARK(BM_PaintViewport)->Apply(sizes);
BENCHMARK(BM_KeystrokeAndPaint)->Apply(sizes);
BENCHMARK(BM_AttachAndFirstPaint)->Apply(sizes)->Iterations(10);
BENCHMARK(BM_StockCursorKeystroke)->Arg(4000)->Arg(12000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// Widgets need a QApplication, which BENCHMARK_MAIN does not create.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
