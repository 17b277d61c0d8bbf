#include "editor/page_view.h"

#include "editor/document_binding.h"
#include "editor/element_styles.h"
#include "editor/scene_navigation.h"
#include "editor/screenplay_document.h"

#include <QTextDocument>

#include <algorithm>

namespace lumora {

namespace {

// The block map node of a block: stable while the block lives, whatever is edited around it.
int identityOf(const QTextBlock& block)
{
    return block.fragmentIndex();
}

} // namespace

PageView::PageView(ScreenplayDocument& document, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_document(document), m_scheduler(scheduler)
{
    m_listener = document.addUpdateListener([this](const EditorUpdate& u) { onUpdate(u); });
    connect(&document, &ScreenplayDocument::textDocumentReplaced, this, &PageView::attach);
    attach(document.textDocument());
    numberScenes();
}

PageView::~PageView()
{
    m_scheduler.cancel(m_runTimer);
    m_scheduler.cancel(m_sceneTimer);
    m_document.removeUpdateListener(m_listener);
    if (ScreenplayLayout* l = layout())
        l->setStyleProvider(&ElementStyles::styleFor);
}

ScreenplayLayout* PageView::layout() const
{
    return qobject_cast<ScreenplayLayout*>(m_document.textDocument()->documentLayout());
}

void PageView::attach(QTextDocument* doc)
{
    // A new document has new blocks: marks of the old one mean nothing there.
    m_pageMarks.clear();
    m_sceneNumbers.clear();
    m_starts.clear();
    if (m_enabled)
        m_pages.attach(doc);
    if (auto* l = qobject_cast<ScreenplayLayout*>(doc->documentLayout()))
        l->setStyleProvider([this](const QTextBlock& b) { return styleFor(b); });
}

void PageView::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        m_pages.attach(m_document.textDocument());
        scheduleRun(2);
        return;
    }
    m_pages.detach();
    m_scheduler.cancel(m_runTimer);
    m_runTimer = 0;
    clearMarks();
}

void PageView::setLayoutOptions(const PageLayoutOptions& options)
{
    if (options == m_pages.options())
        return;
    m_pages.setOptions(options);
    scheduleRun(1);
}

void PageView::scheduleRun(int frames)
{
    if (!m_enabled)
        return;
    m_scheduler.cancel(m_runTimer);
    m_runTimer = m_scheduler.callAfter(FRAME_MS * std::max(1, frames), [this] {
        m_runTimer = 0;
        run();
    });
}

void PageView::onUpdate(const EditorUpdate& update)
{
    if (!update.documentChanged)
        return;
    if (update.replaced)
        numberScenes(); // a freshly shown script has its badges at once
    else {
        m_scheduler.cancel(m_sceneTimer);
        m_sceneTimer = m_scheduler.callAfter(SCENE_NUMBER_DELAY, [this] {
            m_sceneTimer = 0;
            numberScenes();
        });
    }
    if (!update.hasTag(QStringLiteral("scene-reorder")))
        scheduleRun(1);
}

void PageView::run()
{
    if (!m_enabled)
        return;
    ++m_runCount;
    QTextDocument* doc = m_document.textDocument();
    std::vector<PageStart> starts = m_pages.pageStarts();
    QHash<int, PageStart> marks;
    marks.reserve(int(starts.size()));
    for (const PageStart& s : starts) {
        if (s.firstLine == 0)
            marks.insert(identityOf(doc->findBlockByNumber(s.blockIndex)), s);
    }

    ScreenplayLayout* l = layout();
    bool repaint = false;
    // Blocks that gain or lose the gap are relaid; a changed number needs only a repaint.
    std::vector<int> gained;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        const auto old = m_pageMarks.constFind(it.key());
        if (old == m_pageMarks.cend())
            gained.push_back(it.value().blockIndex);
        else if (!(old.value().pageNumber == it.value().pageNumber && old.value().isManualBreak == it.value().isManualBreak))
            repaint = true;
    }
    std::vector<int> lostIdentities;
    for (auto it = m_pageMarks.cbegin(); it != m_pageMarks.cend(); ++it) {
        if (!marks.contains(it.key()))
            lostIdentities.push_back(it.key());
    }
    m_pageMarks = std::move(marks);
    m_starts = std::move(starts);
    if (l) {
        for (int index : gained)
            l->invalidateBlock(doc->findBlockByNumber(index));
        if (!lostIdentities.empty()) {
            // A block that lost its mark is found by walking; there are few, and a run that drops
            // marks is rare (removals of many lines at once).
            for (QTextBlock b = doc->firstBlock(); b.isValid() && !lostIdentities.empty(); b = b.next()) {
                const auto found = std::find(lostIdentities.begin(), lostIdentities.end(), identityOf(b));
                if (found == lostIdentities.end())
                    continue;
                lostIdentities.erase(found);
                l->invalidateBlock(b);
            }
        }
    }
    if (repaint)
        Q_EMIT repaintNeeded();
}

void PageView::clearMarks()
{
    const QHash<int, PageStart> old = std::exchange(m_pageMarks, {});
    m_starts.clear();
    if (old.isEmpty())
        return;
    ScreenplayLayout* l = layout();
    QTextDocument* doc = m_document.textDocument();
    for (QTextBlock b = doc->firstBlock(); b.isValid() && l; b = b.next()) {
        if (old.contains(identityOf(b)))
            l->invalidateBlock(b);
    }
    Q_EMIT repaintNeeded();
}

void PageView::numberScenes()
{
    QHash<int, int> numbers;
    int number = 0;
    for (QTextBlock b = m_document.textDocument()->firstBlock(); b.isValid(); b = b.next()) {
        // Numbered as the scene lists number them: a blank heading is no scene.
        if (isSceneHeading(b))
            numbers.insert(identityOf(b), ++number);
    }
    if (numbers == m_sceneNumbers)
        return;
    m_sceneNumbers = std::move(numbers);
    Q_EMIT repaintNeeded();
}

const PageStart* PageView::pageStartOf(const QTextBlock& block) const
{
    if (m_pageMarks.isEmpty() || !block.isValid())
        return nullptr;
    const auto it = m_pageMarks.constFind(identityOf(block));
    return it == m_pageMarks.cend() ? nullptr : &it.value();
}

int PageView::sceneNumberOf(const QTextBlock& block) const
{
    if (!block.isValid() || !isSceneHeading(block))
        return 0; // a block that stopped being a scene heading loses its badge at once
    return m_sceneNumbers.value(identityOf(block), 0);
}

std::vector<PageSeparator> PageView::separators() const
{
    std::vector<PageSeparator> out;
    const ScreenplayLayout* l = layout();
    if (!l)
        return out;
    const QTextDocument* doc = m_document.textDocument();
    for (const PageStart& s : m_starts) {
        if (s.firstLine != 0)
            continue;
        const QTextBlock block = doc->findBlockByNumber(s.blockIndex);
        const BlockFrame frame = l->blockFrame(block);
        out.push_back({s.pageNumber, std::max<qreal>(0, frame.box.top() - PAGE_INNER_SPACE - PAGE_GAP), s.isManualBreak});
    }
    return out;
}

BlockStyle PageView::styleFor(const QTextBlock& block) const
{
    BlockStyle style = ElementStyles::styleFor(block);
    if (pageStartOf(block))
        style.topSpace = PAGE_GAP + PAGE_INNER_SPACE;
    if (m_topInset > 0 && !block.previous().isValid())
        style.topSpace += m_topInset;
    return style;
}

void PageView::setTopInset(qreal px)
{
    if (px == m_topInset || !(px >= 0))
        return;
    m_topInset = px;
    if (ScreenplayLayout* l = layout())
        l->invalidateBlock(m_document.textDocument()->firstBlock());
}

} // namespace lumora
