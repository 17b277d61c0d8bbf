/*
 * Keeps the misspelling marks of one document and paints them as wavy lines. Edits and a sweep
 * over all blocks feed pump(), which sends texts to the spell service one batch at a time;
 * received() stores the answers and pumps again until nothing is left to ask. Results are keyed by
 * the text itself, not by block, so equal blocks share one and moved blocks need no new check.
 * Names, personal words and ignored words are filtered only when marks are read, so a change to
 * those lists needs a repaint but no new check.
 */
#include "editor/spell_marks.h"

#include "editor/document_binding.h"
#include "editor/screenplay_document.h"
#include "editor/screenplay_layout.h"
#include "editor/spell_service.h"
#include "editor/text_properties.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace lumora {

namespace {

// Cue blocks are not checked themselves; their words are collected as names and left unmarked
// elsewhere.
bool isCue(const QTextBlock& block)
{
    return DocumentBinding::kindOf(block) == Block::Kind::ScriptParagraph &&
           DocumentBinding::scriptTypeOf(block) == QLatin1String("character");
}

// Longer runs of changed blocks (a paste, an undo of one) are left to the sweep.
constexpr std::size_t kMaxEdited = 64;

} // namespace

SpellMarks::SpellMarks(ScreenplayDocument& document, SpellService& service, const QString& scriptId, QObject* parent)
    : QObject(parent), m_document(document), m_service(service), m_scriptId(scriptId), m_ignored(service.ignoredIn(scriptId))
{
    // The three service signals differ in what they invalidate. Stored results belong to the
    // dictionary that gave them, so a new dictionary drops them all; a settings change keeps them
    // and only starts the sweep again; a word list change reloads the ignored words.
    m_listener = document.addUpdateListener([this](const EditorUpdate& u) { onUpdate(u); });
    connect(&service, &SpellService::dictionaryChanged, this, [this] {
        m_results.clear();
        m_lastShown.clear();
        restart();
        Q_EMIT repaintNeeded();
    });
    connect(&service, &SpellService::settingsChanged, this, [this] {
        restart();
        Q_EMIT repaintNeeded();
    });
    connect(&service, &SpellService::wordsChanged, this, [this] {
        m_ignored = m_service.ignoredIn(m_scriptId);
        Q_EMIT repaintNeeded();
    });
    restart();
}

// The listener captures this, so it must be gone from the document before the object is.
SpellMarks::~SpellMarks()
{
    m_document.removeUpdateListener(m_listener);
}

// A null string means that the block is not checked at all, and callers test for exactly that.
// Cues, empty blocks and kinds other than script and plain paragraphs give null.
QString SpellMarks::checkedTextOf(const QTextBlock& block)
{
    const Block::Kind kind = DocumentBinding::kindOf(block);
    if ((kind != Block::Kind::ScriptParagraph && kind != Block::Kind::Paragraph) || isCue(block))
        return {};
    QString text = block.text();
    if (text.isEmpty())
        return {};
    // Comment text is blanked with as many spaces, not removed, so the offsets of later words
    // still fit the block. "He runs" with a comment on "runs" becomes "He" and five spaces.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.isValid() && f.charFormat().hasProperty(TextProperty::CommentId))
            text.replace(f.position() - block.position(), f.length(), QString(f.length(), u' '));
    }
    return text;
}

// Starts checking from the first block again. Stored results are kept, so only texts without one
// are sent. If a batch is still out, pump() returns at once and received() carries on from the
// reset position.
void SpellMarks::restart()
{
    m_edited.clear();
    m_sweep = 0;
    m_idle = false;
    collectNames();
    pump();
}

void SpellMarks::collectNames()
{
    m_names.clear();
    for (QTextBlock b = m_document.textDocument()->begin(); b.isValid(); b = b.next())
        noteCue(b);
}

// Only adds names. Those from cues that were changed or deleted stay until collectNames() rebuilds
// the set.
void SpellMarks::noteCue(const QTextBlock& block)
{
    if (!isCue(block))
        return;
    for (const QString& w : spell_words::cueNameWords(block.text()))
        m_names.insert(w);
}

void SpellMarks::onUpdate(const EditorUpdate& u)
{
    // Only the selection moved. Once the caret leaves the block being typed in, the word before
    // the caret no longer gets special treatment in marksIn().
    if (!u.documentChanged) {
        if (m_typingBlock >= 0 && m_document.selection().block().blockNumber() != m_typingBlock)
            m_typingBlock = -1;
        return;
    }
    // Block numbers from before the change no longer say anything about the blocks, so everything
    // tied to them is dropped.
    if (u.replaced || u.firstChangedBlock < 0) {
        m_typingBlock = -1;
        m_lastShown.clear();
        restart();
        return;
    }
    // Only a change within a single block counts as typing.
    m_typingBlock = u.firstChangedBlock == u.lastChangedBlock ? u.firstChangedBlock : -1;
    QTextDocument* doc = m_document.textDocument();
    // A long change moves the sweep back instead of filling the queue. If the sweep stood at 200
    // and blocks 40 to 140 changed, it resumes from 40; blocks whose text already has a result
    // cost no request.
    if (std::size_t(u.lastChangedBlock - u.firstChangedBlock + 1) > kMaxEdited) {
        m_sweep = std::min(m_sweep, u.firstChangedBlock);
    } else {
        for (int n = u.firstChangedBlock; n <= u.lastChangedBlock; ++n) {
            m_edited.push_back(n);
            noteCue(doc->findBlockByNumber(n));
        }
        while (m_edited.size() > kMaxEdited)
            m_edited.pop_front();
    }
    m_idle = false;
    schedulePump();
}

// The keystroke only notes what changed; the blocks are read and sent from the event loop's next turn.
void SpellMarks::schedulePump()
{
    // Several changes in one turn of the event loop share a single queued call. Since this is the
    // context object, Qt drops the call if the object is destroyed first.
    if (m_pumpPosted)
        return;
    m_pumpPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_pumpPosted = false;
        pump();
    }, Qt::QueuedConnection);
}

// Collects the next batch, edited blocks before the sweep so that the text being worked on is
// answered first. Only one batch is out at a time; changes arriving meanwhile wait in the queue
// and are picked up when received() calls this again.
void SpellMarks::pump()
{
    if (m_inFlight || !m_service.isActive())
        return;
    QTextDocument* doc = m_document.textDocument();
    QStringList texts;
    QSet<QString> asked;
    auto add = [&](const QTextBlock& b) {
        const QString text = checkedTextOf(b);
        // Skips texts that already have a result, and repeats within the batch, so a line that
        // occurs many times is sent once.
        if (!text.isNull() && !m_results.contains(text) && !asked.contains(text)) {
            asked.insert(text);
            texts << text;
        }
    };
    // Whether an edited block showed marks before: its new result may have to take them away.
    bool editedHadMarks = false;
    while (!m_edited.empty() && texts.size() < BATCH) {
        const int n = m_edited.front();
        m_edited.pop_front();
        add(doc->findBlockByNumber(n));
        if (auto last = m_lastShown.constFind(n); last != m_lastShown.cend())
            editedHadMarks = editedHadMarks || !m_results.value(*last).isEmpty();
    }
    // The sweep also advances over blocks that need no check. After the last block the number
    // finds no valid block, so later calls end here at once until an edit or restart() moves it
    // back.
    for (QTextBlock b = doc->findBlockByNumber(m_sweep); b.isValid() && texts.size() < BATCH; b = b.next()) {
        add(b);
        ++m_sweep;
    }
    if (texts.isEmpty()) {
        // The signal is sent once per quiet period; restart() and document changes arm it again.
        if (!m_idle) {
            m_idle = true;
            Q_EMIT idle();
        }
        return;
    }
    // Set before the request, so that a reply delivered during the call itself would still leave
    // the flag cleared.
    m_inFlight = true;
    m_service.check(this, texts, [this, texts, editedHadMarks](const QList<QList<SpellWord>>& misspelt, bool current) {
        received(texts, misspelt, current, editedHadMarks);
    });
}

void SpellMarks::received(const QStringList& texts, const QList<QList<SpellWord>>& misspelt, bool current,
                          bool editedHadMarks)
{
    m_inFlight = false;
    bool anyMark = false;
    // Answers that are no longer current are not stored, as they would be taken for results of the
    // present dictionary.
    if (current) {
        for (qsizetype i = 0; i < texts.size() && i < misspelt.size(); ++i) {
            m_results.insert(texts[i], misspelt[i]);
            anyMark = anyMark || !misspelt[i].isEmpty();
        }
    }
    // A batch without misspellings changes nothing on screen, unless an edited block had marks
    // that must now go.
    if (anyMark || editedHadMarks)
        Q_EMIT repaintNeeded();
    prune();
    pump();
}

// Every keystroke leaves a result for a text that is gone; once they outnumber the blocks, only the
// results of the texts standing now are kept.
void SpellMarks::prune()
{
    QTextDocument* doc = m_document.textDocument();
    // With 100 blocks, nothing is pruned until the results number more than 200 plus one batch, so
    // the walk over all blocks stays rare.
    if (m_results.size() <= 2 * qsizetype(doc->blockCount()) + BATCH)
        return;
    QHash<QString, QList<SpellWord>> kept;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString text = checkedTextOf(b);
        if (auto it = m_results.constFind(text); !text.isNull() && it != m_results.cend())
            kept.insert(text, *it);
    }
    m_results = std::move(kept);
    // The remembered texts may point at results that were just dropped.
    m_lastShown.clear();
}

// The ignored set holds normalized lower-case words, so the word must be brought to the same form
// before the lookup.
bool SpellMarks::isShown(const QString& word) const
{
    if (m_names.contains(spell_words::nameForm(word)) || m_service.isPersonalWord(word))
        return false;
    return !m_ignored.contains(spell_words::normalized(word).toLower());
}

// The result for the block's text as it stands, remembered as the one the block last showed; null
// until that text has been checked.
const QList<SpellWord>* SpellMarks::resultFor(const QTextBlock& block, const QString& text) const
{
    // The pointer leads into the result table and is valid only until that changes; marksIn()
    // copies the list straight away.
    if (auto it = m_results.constFind(text); it != m_results.cend()) {
        m_lastShown.insert(block.blockNumber(), text);
        return &*it;
    }
    return nullptr;
}

QList<SpellMarks::Mark> SpellMarks::marksIn(const QTextBlock& block) const
{
    QList<Mark> out;
    if (!m_service.isActive() || !block.isValid())
        return out;
    const QString text = checkedTextOf(block);
    if (text.isNull())
        return out;
    QList<SpellWord> words;
    if (const QList<SpellWord>* r = resultFor(block, text)) {
        words = *r;
    } else if (auto last = m_lastShown.constFind(block.blockNumber()); last != m_lastShown.cend()) {
        // Until then, the words of its last result that still stand where they stood.
        const QList<SpellWord> now = spell_words::split(text);
        // Both the position and the letters must agree. After "teh cat" becomes "teh cart", "teh"
        // keeps its mark; after "teh" becomes "tehx", the word now has length 4 and the old mark
        // goes, although its first three letters are unchanged.
        for (const SpellWord& w : m_results.value(*last)) {
            if (now.contains(w) && QStringView(text).mid(w.start, w.length) == QStringView(*last).mid(w.start, w.length))
                words << w;
        }
    }
    const QTextCursor caret = m_document.selection();
    // A word that ends at the caret in the block being typed in may be unfinished, so it is not
    // marked yet. With "teh" typed and the caret at 3, the word is held back until the caret moves
    // on. In all other cases the value is -1, which no word end can equal.
    const int caretInBlock = block.blockNumber() == m_typingBlock && !caret.hasSelection() ? caret.position() - block.position() : -1;
    for (const SpellWord& w : words) {
        const QString word = text.mid(w.start, w.length);
        if (w.start + w.length == caretInBlock || !isShown(word))
            continue;
        out.append({block.position() + w.start, w.length, word});
    }
    return out;
}

std::optional<SpellMarks::Mark> SpellMarks::markAt(int position) const
{
    const QTextBlock block = m_document.textDocument()->findBlock(position);
    for (const Mark& m : marksIn(block)) {
        // Both ends count, so a caret directly before or after the word finds its mark.
        if (position >= m.position && position <= m.position + m.length)
            return m;
    }
    return std::nullopt;
}

void SpellMarks::paint(QPainter* painter, const QTextBlock& block, const BlockFrame&) const
{
    const QList<Mark> marks = marksIn(block);
    if (marks.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(m_color, 1.2));
    painter->setBrush(Qt::NoBrush);
    // Marks carry document positions, while the text layout counts from the start of the block.
    for (const Mark& m : marks)
        paintWave(painter, block, m.position - block.position(), m.position - block.position() + m.length);
}

void SpellMarks::paintWave(QPainter* painter, const QTextBlock& block, int start, int end) const
{
    const QTextLayout* layout = block.layout();
    // A block that has not been laid out has no lines to draw under.
    if (!layout || layout->lineCount() == 0)
        return;
    const QPointF origin = layout->position();
    // A word broken over two lines is underlined on each.
    for (int from = start; from < end;) {
        const QTextLine line = layout->lineForTextPosition(from);
        if (!line.isValid())
            return;
        const int lineEnd = std::min(end, line.textStart() + line.textLength());
        // In right-to-left text the end of a word lies left of its start, so the two are put in
        // order before drawing.
        const qreal x1 = line.cursorToX(from), x2 = line.cursorToX(lineEnd);
        const qreal left = origin.x() + std::min(x1, x2), right = origin.x() + std::max(x1, x2);
        // The wave runs below the baseline by 45 % of the descent, but at least 2, so that small
        // fonts keep a gap.
        const qreal y = origin.y() + line.y() + line.ascent() + std::max<qreal>(2, line.descent() * 0.45);
        constexpr qreal kHalfWave = 2, kAmplitude = 1.5;
        QPainterPath wave(QPointF(left, y));
        int i = 0;
        // Each step goes 2 to the right, down and up in turn, and the last one is cut at the
        // word's edge: a width of 5 gives points at 2, 4 and 5.
        for (qreal x = left; x < right; x += kHalfWave, ++i)
            wave.lineTo(std::min(x + kHalfWave, right), y + ((i % 2) ? -kAmplitude : kAmplitude));
        painter->drawPath(wave);
        // Goes on with the next line. If the line yielded no progress, jumping to the end stops
        // the loop from running forever.
        from = lineEnd > from ? lineEnd : end;
    }
}

void SpellMarks::addToDictionary(const QString& word)
{
    m_service.addToDictionary(word);
}

void SpellMarks::ignoreInScript(const QString& word)
{
    // Without a script id there is nothing to store the word under, so it is kept in this object
    // alone, in the form isShown() looks up.
    if (m_scriptId.isEmpty()) {
        m_ignored.insert(spell_words::normalized(word).toLower());
        Q_EMIT repaintNeeded();
        return;
    }
    m_service.ignoreIn(m_scriptId, word);
}

QStringList SpellMarks::suggestions(const QString& word)
{
    return m_service.suggestions(word);
}

} // namespace lumora
