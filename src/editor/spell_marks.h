#pragma once

#include "editor/spell_words.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTextBlock>

#include <deque>
#include <optional>

class QPainter;

namespace lumora {

class ScreenplayDocument;
class SpellService;
struct BlockFrame;
struct EditorUpdate;

// The misspelt words of one live document, for display only: they are drawn as a wavy line under the
// word and never reach the stored document or the undo history. Each block is checked as its text
// stands (the results are kept by text, so a stale answer can never land on changed text); an edit
// sends only the blocks it changed, ahead of the sweep through the rest. Character cues are never
// checked, and their names are accepted everywhere else; outlines, page breaks and the text of comment
// runs are not checked. Both must outlive this object.
class SpellMarks : public QObject {
    Q_OBJECT
public:
    // Texts sent to the worker at once: small enough that an edit never waits long behind the sweep.
    static constexpr int BATCH = 64;

    struct Mark {
        int position = 0; // in the document
        int length = 0;
        QString word;
    };

    SpellMarks(ScreenplayDocument& document, SpellService& service, const QString& scriptId, QObject* parent = nullptr);
    ~SpellMarks() override;

    // The text a block is checked as (comment runs blanked out); null when the block is not checked.
    static QString checkedTextOf(const QTextBlock& block);

    QList<Mark> marksIn(const QTextBlock& block) const;
    std::optional<Mark> markAt(int position) const;
    // Nothing is waiting to be checked or being checked.
    bool isIdle() const { return !m_inFlight && m_idle; }
    // How many checked texts are remembered (they are pruned to about those of the standing blocks).
    qsizetype rememberedTexts() const { return m_results.size(); }

    void setColor(const QColor& color) { m_color = color; }
    // Suits ScreenplayLayout::BlockPainter.
    void paint(QPainter* painter, const QTextBlock& block, const BlockFrame& frame) const;

    // The menu's actions on a flagged word.
    void addToDictionary(const QString& word);
    void ignoreInScript(const QString& word);
    QStringList suggestions(const QString& word);

Q_SIGNALS:
    void repaintNeeded();
    // Everything asked for has been checked.
    void idle();

private:
    void onUpdate(const EditorUpdate& update);
    void restart();
    void collectNames();
    void noteCue(const QTextBlock& block);
    void schedulePump();
    void pump();
    void received(const QStringList& texts, const QList<QList<SpellWord>>& misspelt, bool current, bool editedHadMarks);
    void prune();
    bool isShown(const QString& word) const;
    const QList<SpellWord>* resultFor(const QTextBlock& block, const QString& text) const;
    void paintWave(QPainter* painter, const QTextBlock& block, int start, int end) const;

    ScreenplayDocument& m_document;
    SpellService& m_service;
    QString m_scriptId;
    int m_listener = 0;
    QHash<QString, QList<SpellWord>> m_results; // checked text -> its misspelt words
    // The text each block showed marks for last, so that marks away from an edit stay put until the
    // block's new text has been checked.
    mutable QHash<int, QString> m_lastShown;
    QSet<QString> m_names;   // name words of the cues, in nameForm
    QSet<QString> m_ignored; // ignored in this script, lower case
    std::deque<int> m_edited; // block numbers changed by edits, checked first
    int m_sweep = 0;          // next block number of the sweep
    bool m_inFlight = false;
    bool m_pumpPosted = false;
    bool m_idle = false;
    // The block being typed in: a word ending at the caret there is still being written, not misspelt.
    int m_typingBlock = -1;
    QColor m_color = QColor(220, 38, 38);
};

} // namespace lumora
