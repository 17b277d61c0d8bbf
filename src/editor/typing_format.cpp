/*
 * Holds the emphasis chosen at a bare cursor until text is typed there or the cursor moves.
 * toggle() records the bits with their position, applyTo() merges them into a format without using
 * them up, and the document's update listener drops them.
 */
#include "editor/typing_format.h"

#include "editor/screenplay_document.h"
#include "editor/text_formatting.h"
#include "editor/text_properties.h"

namespace lumora {

TypingFormat::TypingFormat(ScreenplayDocument& document)
    : QObject(&document), m_document(document)
{
    setObjectName(QStringLiteral("TypingFormat"));
    // Never removed: this object is the document's child and goes with it, after its listeners.
    m_listener = document.addUpdateListener([this](const EditorUpdate& u) {
        if (!m_bits)
            return;
        const QTextCursor c = m_document.selection();
        if (u.documentChanged || c.hasSelection() || c.position() != m_position)
            clear();
    });
}

TypingFormat& TypingFormat::of(ScreenplayDocument& document)
{
    if (auto* existing = document.findChild<TypingFormat*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new TypingFormat(document);
}

const TypingFormat* TypingFormat::find(const ScreenplayDocument& document)
{
    return document.findChild<TypingFormat*>(QString(), Qt::FindDirectChildrenOnly);
}

void TypingFormat::toggle(int bit)
{
    const QTextCursor c = m_document.selection();
    // Bits already pending are the base, so presses add up: from 1, toggling 2 gives 3, and
    // toggling 2 again gives 1, which stays pending.
    const int base = m_bits ? *m_bits : TextFormatting::bitsAt(*m_document.textDocument(), c.position());
    m_position = c.position();
    m_bits = base ^ bit;
    // Sent after the bits are set, because ToolbarState reads pendingBits() in response.
    Q_EMIT changed();
}

void TypingFormat::clear()
{
    // Keeps changed() from being sent when nothing was pending.
    if (!m_bits)
        return;
    m_bits.reset();
    m_position = -1;
    Q_EMIT changed();
}

QTextCharFormat TypingFormat::applyTo(const QTextCharFormat& current) const
{
    if (!m_bits)
        return current;
    return TextFormatting::withBits(current, *m_bits);
}

} // namespace lumora
