#include "editor/toolbar_state.h"

#include "editor/document.h"
#include "editor/document_binding.h"
#include "editor/screenplay_document.h"
#include "editor/text_formatting.h"
#include "editor/text_properties.h"
#include "editor/typing_format.h"

#include <QTextBlock>
#include <QTextDocument>

namespace lumora {

namespace {

// The run at the anchor of a stretch is the one the stretch starts with on the anchor's side; at a
// bare cursor it is the run typed text would join.
int anchorBits(const ScreenplayDocument& document)
{
    const QTextCursor sel = document.selection();
    const QTextDocument& doc = *document.textDocument();
    if (sel.hasSelection() && sel.anchor() < sel.position())
        return TextFormatting::firstRunBits(doc, sel.anchor(), sel.position());
    return TextFormatting::bitsAt(doc, sel.anchor());
}

} // namespace

FormattingState FormattingState::of(const ScreenplayDocument& document)
{
    FormattingState s;
    const TypingFormat* typing = TypingFormat::find(document);
    const int bits = typing && typing->pendingBits() ? *typing->pendingBits() : anchorBits(document);
    s.bold = bits & FormatBold;
    s.italic = bits & FormatItalic;
    s.underline = bits & FormatUnderline;

    // The live document is flat: the block holding the anchor is the anchor's node, its parent and
    // its nearest enclosing element at once.
    const QTextBlock block = document.textDocument()->findBlock(document.selection().anchor());
    switch (DocumentBinding::kindOf(block)) {
    case Block::Kind::Outline:
        s.inOutline = true;
        s.outlineLevel = block.blockFormat().intProperty(TextProperty::OutlineLevel);
        break;
    case Block::Kind::ScriptParagraph:
        s.elementType = DocumentBinding::scriptTypeOf(block);
        break;
    default:
        break;
    }
    return s;
}

ToolbarState::ToolbarState(QObject* parent)
    : QObject(parent)
{
}

ToolbarState::~ToolbarState()
{
    detach();
}

void ToolbarState::attach(ScreenplayDocument* document)
{
    detach();
    m_document = document;
    if (document) {
        m_listener = document->addUpdateListener([this](const EditorUpdate&) { refresh(); });
        m_typingConnection = connect(&TypingFormat::of(*document), &TypingFormat::changed, this, &ToolbarState::refresh);
    }
    refresh();
}

void ToolbarState::detach()
{
    if (m_document && m_listener)
        m_document->removeUpdateListener(m_listener);
    disconnect(m_typingConnection);
    m_listener = 0;
    m_document = nullptr;
}

void ToolbarState::refresh()
{
    const FormattingState next = m_document ? FormattingState::of(*m_document) : FormattingState{};
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT changed(m_state);
}

} // namespace lumora
