/*
 * Keeps the suggestion list in step with the caret. Each editor update runs refresh(), which
 * derives the query and the matching names from the cue and hands them to setState(), where they
 * are replaced together. The key handlers act only while the list is showing and otherwise return
 * false, which lets the dispatch go on to later handlers. Two pieces of state hold the list back:
 * m_typing keeps it from opening on mere caret movement, and m_acceptedText keeps it closed after
 * a name was chosen.
 */
#include "editor/character_autocomplete.h"

#include "editor/cursor_paths.h"
#include "editor/document_binding.h"
#include "editor/screenplay_document.h"
#include "editor/script_store.h"

#include <QTextBlock>

namespace lumora {

CharacterAutocomplete::CharacterAutocomplete(ScreenplayDocument& document, const ScriptStore& store,
                                             std::function<bool()> isReadOnly, QObject* parent)
    : QObject(parent), m_document(document), m_store(store), m_isReadOnly(std::move(isReadOnly))
{
    m_listener = m_document.addUpdateListener([this](const EditorUpdate& u) {
        // The list opens while a cue is typed; the caret arriving in one by a key or a click leaves
        // it closed, and an open list follows the caret until it leaves the cue.
        if (u.documentChanged && !u.replaced)
            m_typing = true;
        else if (!isShowing())
            m_typing = false;
        // Must follow the m_typing decision, which refresh() reads to tell whether a closed list
        // may open.
        refresh();
    });
    CommandRegistry& commands = m_document.commands();
    // Critical: before the element rule of Enter. Tab is deliberately not an accept key.
    m_handlers.push_back(commands.add(Command::KeyEnter, CommandPriority::Critical, [this](const CommandPayload&) {
        if (!isShowing() || m_highlighted < 0)
            return false;
        accept(m_highlighted);
        return true;
    }));
    m_handlers.push_back(commands.add(Command::KeyArrowDown, CommandPriority::Critical, [this](const CommandPayload&) {
        if (!isShowing())
            return false;
        moveHighlight(1);
        return true;
    }));
    m_handlers.push_back(commands.add(Command::KeyArrowUp, CommandPriority::Critical, [this](const CommandPayload&) {
        if (!isShowing())
            return false;
        moveHighlight(-1);
        return true;
    }));
    m_handlers.push_back(commands.add(Command::KeyEscape, CommandPriority::Critical, [this](const CommandPayload&) {
        if (!isShowing())
            return false;
        close();
        return true;
    }));
}

CharacterAutocomplete::~CharacterAutocomplete()
{
    // The listener and the handlers capture this, so they have to be removed before the object
    // goes away.
    m_document.removeUpdateListener(m_listener);
    for (int id : m_handlers)
        m_document.commands().remove(id);
}

void CharacterAutocomplete::refresh()
{
    if (m_isReadOnly && m_isReadOnly()) {
        close();
        return;
    }
    const QTextCursor selection = m_document.selection();
    if (selection.hasSelection()) {
        close();
        return;
    }
    const QTextDocument& doc = *m_document.textDocument();
    const SelectionPoint point = CursorPaths::pointAt(doc, selection.position());
    const QTextBlock block = doc.findBlock(selection.position());
    // The path needs exactly two entries because the second is used below as an index into the
    // cue's children.
    if (point.path.size() != 2 || DocumentBinding::kindOf(block) != Block::Kind::ScriptParagraph ||
        DocumentBinding::scriptTypeOf(block) != QLatin1String("character")) {
        close();
        return;
    }
    const Block element = DocumentBinding::readBlock(block);
    if (element.children[size_t(point.path[1])].kind != InlineNode::Kind::Text) {
        close();
        return;
    }
    // An accepted name stays without suggestions until the writer changes the cue.
    if (m_acceptedText) {
        // The block start is compared too, so the same name in another cue does not keep the list
        // closed.
        if (*m_acceptedText == element.text() && m_acceptedBlock == block.position()) {
            close();
            return;
        }
        m_acceptedText.reset();
    }
    // Only the text before the caret counts: with the caret after JO in JOHN the query is JO. An
    // empty query matches every name.
    std::vector<Block> upToCursor = DocumentBinding::readRange(doc, block.position(), selection.position());
    const QString query = upToCursor.empty() ? QString() : upToCursor.front().text();
    const QString upperQuery = query.toUpper();
    QStringList options;
    for (const CharacterEntity& c : m_store.characters()) {
        if (c.name.toUpper().startsWith(upperQuery))
            options << c.name;
    }
    // With ANN typed, a lone ANN is dropped, but ANN and ANNA together are both still offered.
    if (options.size() == 1 && options.first().toUpper() == upperQuery)
        options.clear(); // already complete
    // isShowing() still tells the state before this refresh, since setState() has not run yet; an
    // open list therefore survives caret moves within the cue.
    if (!m_typing && !isShowing())
        options.clear();
    setState(query, options, block.position());
}

void CharacterAutocomplete::setState(std::optional<QString> query, QStringList options, int start)
{
    // Compared before m_query is overwritten, because the highlight rule below depends on it. A
    // new query highlights the first option; with the same query the index is kept, but cut to the
    // list: index 4 with three options left becomes 2.
    const bool queryChanged = query != m_query;
    if (!queryChanged && options == m_options && start == m_queryStart)
        return;
    m_query = std::move(query);
    m_options = std::move(options);
    m_queryStart = start;
    if (m_options.isEmpty())
        m_highlighted = -1;
    else if (queryChanged || m_highlighted < 0)
        m_highlighted = 0;
    else if (m_highlighted >= m_options.size())
        m_highlighted = int(m_options.size()) - 1;
    Q_EMIT changed();
}

void CharacterAutocomplete::highlight(int index)
{
    if (index < 0 || index >= m_options.size() || index == m_highlighted)
        return;
    m_highlighted = index;
    Q_EMIT changed();
}

void CharacterAutocomplete::moveHighlight(int step)
{
    if (m_options.isEmpty())
        return;
    const int n = int(m_options.size());
    // Wraps at both ends. With three options, 2 + 1 gives 0; 0 - 1 leaves a remainder of -1, and
    // adding n before the second modulo makes it 2.
    m_highlighted = ((m_highlighted + step) % n + n) % n;
    Q_EMIT changed();
}

void CharacterAutocomplete::accept(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    // Copied out first, since close() empties m_options.
    const QString name = m_options.at(index).toUpper();
    const QTextBlock block = m_document.blockAtCursor();
    close();
    if (DocumentBinding::kindOf(block) != Block::Kind::ScriptParagraph)
        return;
    // Recorded before the edit, so that the refresh() following it finds the cue equal to the
    // accepted name and leaves the list closed.
    m_acceptedText = name;
    m_acceptedBlock = block.position();
    m_document.update({}, [&](QTextCursor& cursor) {
        cursor.setPosition(block.position());
        // length() includes the block separator, which must stay outside the selection: a cue at
        // 10 with length 5 selects 10 to 14.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(name, DocumentBinding::charFormat(InlineNode::makeText(name)));
    });
}

void CharacterAutocomplete::close()
{
    // No query at all differs from an empty one, which is a cue with nothing before the caret.
    // Closing twice emits changed() just once, as setState() returns early when nothing differs.
    setState(std::nullopt, {}, m_queryStart);
}

} // namespace lumora
