#include "editor/page_view.h"

#include "editor/document_binding.h"
#include "editor/element_styles.h"
#include "editor/scene_navigation.h"
#include "editor/screenplay_document.h"

#include <QTextDocument>

#include <QSet>

#include <algorithm>
#include <climits>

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
    m_markedIdentities.clear();
    m_runBlockCount = 0;
    forgetBlockNumbers();
    disconnect(m_contentsConnection);
    // Read at each change, while the block numbers are those right after it: an update listener can
    // hear of a change only after a later, nested one.
    m_contentsConnection = connect(doc, &QTextDocument::contentsChange, this, [this, doc](int from, int, int added) {
        const int first = doc->findBlock(std::max(0, from)).blockNumber();
        QTextBlock last = doc->findBlock(std::max(0, from) + added);
        const int count = doc->blockCount();
        const int lastNumber = last.isValid() ? last.blockNumber() : count - 1;
        m_sameHead = std::min(m_sameHead, std::max(0, first));
        m_sameTail = std::min(m_sameTail, std::max(0, count - 1 - lastNumber));
    });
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
        forgetBlockNumbers();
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

void PageView::forgetBlockNumbers()
{
    m_sameHead = 0;
    m_sameTail = 0;
}

int PageView::numberNow(int then) const
{
    const int count = m_document.textDocument()->blockCount();
    if (then < m_sameHead)
        return then;
    const int shift = count - m_runBlockCount;
    if (then + shift >= count - m_sameTail && then + shift < count)
        return then + shift;
    return -1;
}

void PageView::run()
{
    if (!m_enabled)
        return;
    ++m_runCount;
    QTextDocument* doc = m_document.textDocument();
    const int count = doc->blockCount();
    std::vector<PageStart> starts = m_pages.pageStarts();

    // The identity of each marked block: taken over from the last run where no edit since touched the
    // block, else looked up (a lookup by number walks the document's block tree).
    const int shift = count - m_runBlockCount;
    auto knownIdentity = [&](int index) {
        int then = -1;
        if (index < m_sameHead)
            then = index;
        else if (index >= count - m_sameTail)
            then = index - shift;
        if (then < 0)
            return -1;
        const auto it = std::lower_bound(m_markedIdentities.begin(), m_markedIdentities.end(), std::pair(then, INT_MIN));
        return it != m_markedIdentities.end() && it->first == then ? it->second : -1;
    };
    QHash<int, PageStart> marks;
    marks.reserve(int(starts.size()));
    std::vector<std::pair<int, int>> identities;
    identities.reserve(starts.size());
    for (const PageStart& s : starts) {
        if (s.firstLine != 0)
            continue;
        int identity = knownIdentity(s.blockIndex);
        if (identity < 0)
            identity = identityOf(doc->findBlockByNumber(s.blockIndex));
        marks.insert(identity, s);
        identities.emplace_back(s.blockIndex, identity);
    }

    ScreenplayLayout* l = layout();
    bool repaint = false;
    // Blocks that gain or lose the gap are relaid; a changed number needs only a repaint.
    std::vector<QTextBlock> relaid;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        const auto old = m_pageMarks.constFind(it.key());
        if (old == m_pageMarks.cend())
            relaid.push_back(doc->findBlockByNumber(it.value().blockIndex));
        else if (!(old.value().pageNumber == it.value().pageNumber && old.value().isManualBreak == it.value().isManualBreak))
            repaint = true;
    }
    // A block that lost its mark is where the last run saw it, moved by the edits since; one an edit
    // touched is looked for among the edited blocks, and only as a last resort in the whole document.
    QSet<int> lostTouched;
    for (auto it = m_pageMarks.cbegin(); it != m_pageMarks.cend(); ++it) {
        if (marks.contains(it.key()))
            continue;
        const int now = numberNow(it.value().blockIndex);
        const QTextBlock block = now >= 0 ? doc->findBlockByNumber(now) : QTextBlock();
        if (block.isValid() && identityOf(block) == it.key())
            relaid.push_back(block);
        else
            lostTouched.insert(it.key());
    }
    if (!lostTouched.isEmpty()) {
        const bool bounded = m_sameHead <= count && count - m_sameTail >= m_sameHead;
        QTextBlock b = bounded ? doc->findBlockByNumber(std::max(0, m_sameHead)) : doc->firstBlock();
        for (int index = bounded ? m_sameHead : 0; b.isValid() && !lostTouched.isEmpty(); b = b.next(), ++index) {
            if (bounded && index >= count - m_sameTail)
                break;
            if (lostTouched.remove(identityOf(b)))
                relaid.push_back(b);
        }
        // What is still missing went with an edit that removed its block.
    }
    m_pageMarks = std::move(marks);
    m_starts = std::move(starts);
    m_markedIdentities = std::move(identities);
    m_runBlockCount = count;
    m_sameHead = INT_MAX;
    m_sameTail = INT_MAX;
    if (l && !relaid.empty())
        l->invalidateBlocks(relaid);
    if (repaint)
        Q_EMIT repaintNeeded();
}

void PageView::clearMarks()
{
    const QHash<int, PageStart> old = std::exchange(m_pageMarks, {});
    m_starts.clear();
    m_markedIdentities.clear();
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
