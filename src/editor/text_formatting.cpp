/*
 * Switches emphasis over a selected range or for the next typed text. A command reaches toggle()
 * through the handler that install() registers, and toggle() then rewrites the selected runs or
 * hands the bit to TypingFormat. The stored FormatBits property is what decisions are read from;
 * withBits() derives the visible font properties from it, so the two must change together.
 */
#include "editor/text_formatting.h"

#include "editor/document.h"
#include "editor/screenplay_document.h"
#include "editor/text_properties.h"
#include "editor/typing_format.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lumora {

namespace {

const char* const kInstalledProperty = "lumoraTextFormattingInstalled";

void setEmphasis(QTextCharFormat& f, int bits)
{
    // Only bits that are set show as properties, as a freshly loaded run has them; a cleared bit
    // leaves no explicit "normal" behind for the display styling to fight with.
    if (bits & FormatBold)
        f.setFontWeight(QFont::Bold);
    else
        f.clearProperty(QTextFormat::FontWeight);
    if (bits & FormatItalic)
        f.setFontItalic(true);
    else
        f.clearProperty(QTextFormat::FontItalic);
    // Qt has two underline properties, a flag and a line style, and a leftover of either could
    // keep the line visible, so both are cleared.
    if (bits & FormatUnderline)
        f.setFontUnderline(true);
    else
        f.clearProperty(QTextFormat::FontUnderline), f.clearProperty(QTextFormat::TextUnderlineStyle);
    if (bits & FormatStrikethrough)
        f.setFontStrikeOut(true);
    else
        f.clearProperty(QTextFormat::FontStrikeOut);
}

// Every stretch of one run inside [from, to), block ends left out.
template <typename Visit>
void forEachRun(QTextDocument& doc, int from, int to, Visit visit)
{
    for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            // Clips the run to the range: a run covering 10 to 15, asked for from 12 to 20, is
            // visited as 12 to 15.
            const int start = std::max(frag.position(), from);
            const int end = std::min(frag.position() + frag.length(), to);
            if (start < end)
                visit(start, end, frag.charFormat());
        }
    }
}

void applyToRange(ScreenplayDocument& document, int bit)
{
    QTextDocument& doc = *document.textDocument();
    const QTextCursor sel = document.selection();
    const int from = sel.selectionStart();
    const int to = sel.selectionEnd();
    // Decided once, before anything changes. With runs of bits 1 and 2, toggling 1 removes it and
    // leaves 0 and 2, while toggling 2 adds it and leaves 3 and 2.
    const bool remove = TextFormatting::firstRunBits(doc, from, to) & bit;
    struct Change {
        int start, end;
        QTextCharFormat format;
    };
    // Collected before writing, because setCharFormat() can split or merge the fragments being
    // walked. The positions stay valid since a format change moves no text.
    std::vector<Change> changes;
    forEachRun(doc, from, to, [&](int start, int end, const QTextCharFormat& f) {
        const int old = f.intProperty(TextProperty::FormatBits);
        const int bits = remove ? (old & ~bit) : (old | bit);
        if (bits != old)
            changes.push_back({start, end, TextFormatting::withBits(f, bits)});
    });
    // A selection holding just a block end yields no runs, so the document is not updated at all.
    if (changes.empty())
        return;
    document.update({}, [&](QTextCursor& cursor) {
        for (const Change& c : changes) {
            QTextCursor run(&doc);
            run.setPosition(c.start);
            run.setPosition(c.end, QTextCursor::KeepAnchor);
            run.setCharFormat(c.format);
        }
        Q_UNUSED(cursor); // the selection stays on the same text
    });
}

} // namespace

void TextFormatting::install(ScreenplayDocument& document)
{
    if (document.property(kInstalledProperty).toBool())
        return;
    document.setProperty(kInstalledProperty, true);
    ScreenplayDocument* doc = &document;
    document.commands().add(Command::FormatText, CommandPriority::Editor, [doc](const CommandPayload& p) {
        bool ok = false;
        const int bit = p.value.toInt(&ok);
        if (!ok || bit <= 0)
            return false;
        toggle(*doc, bit);
        return true;
    });
}

void TextFormatting::toggle(ScreenplayDocument& document, int bit)
{
    if (document.hasRangeSelection())
        applyToRange(document, bit);
    else
        TypingFormat::of(document).toggle(bit);
}

int TextFormatting::bitsAt(const QTextDocument& document, int position)
{
    QTextCursor c(const_cast<QTextDocument*>(&document));
    // characterCount() includes the final block end, so the last cursor position is one less; an
    // empty document has a count of 1 and clamps to 0.
    c.setPosition(std::clamp(position, 0, document.characterCount() - 1));
    return c.charFormat().intProperty(TextProperty::FormatBits);
}

int TextFormatting::firstRunBits(const QTextDocument& document, int from, int to)
{
    QTextDocument& doc = const_cast<QTextDocument&>(document);
    // Optional, so that a first run with bits 0 still counts as found and does not fall back to
    // bitsAt().
    std::optional<int> first;
    forEachRun(doc, from, to, [&](int, int, const QTextCharFormat& f) {
        if (!first)
            first = f.intProperty(TextProperty::FormatBits);
    });
    return first ? *first : bitsAt(document, from);
}

QTextCharFormat TextFormatting::withBits(QTextCharFormat format, int bits)
{
    format.setProperty(TextProperty::FormatBits, bits);
    setEmphasis(format, bits);
    return format;
}

} // namespace lumora
