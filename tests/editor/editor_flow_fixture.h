/*
 * Gives tests a shown editor on a live session over a short script written as strings, and turns
 * the result back into the same notation. load() parses the strings with blockOf(), hands the
 * document to open(), which builds a fresh session and attaches the editor, and then places the
 * cursor. dump() reads the editor's blocks back, and lines() joins the expected blocks with the
 * same separator. The session takes its time from a manual scheduler, so its timers wait until a
 * test advances it.
 */
#pragma once

#include "editor/document_binding.h"
#include "editor/editor_session.h"
#include "editor/script_store.h"
#include "editor/ui/script_editor.h"

#include "common/scheduler.h"

#include <QTest>
#include <QTextBlock>

#include "support/null_script_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace lumora::test {

// A shown editor on a session over a small script, for tests that drive real keys and commands.
// Blocks are written "kind:text": an element type, or "act"/"seq"/"beat" for outline levels 1 to 3;
// '|' marks the cursor.
inline Block blockOf(const QString& line)
{
    // Only the first colon splits, so "transition:CUT TO:" keeps its last colon in the text.
    const qsizetype colon = line.indexOf(u':');
    const QString kind = line.left(colon);
    const QString text = line.mid(colon + 1);
    static const QStringList levels = {QStringLiteral("act"), QStringLiteral("seq"), QStringLiteral("beat")};
    if (levels.contains(kind))
        return Block::makeOutline(int(levels.indexOf(kind)) + 1, text);
    if (kind == QLatin1String("page-break"))
        return Block::makePageBreak();
    return Block::makeElement(kind, text);
}

inline std::string lines(std::initializer_list<const char*> blocks)
{
    std::string out;
    for (const char* b : blocks)
        out += (out.empty() ? "" : " / ") + std::string(b);
    return out;
}

class EditorFlow : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    ScriptStore store;
    test::NullScriptWriter writer;
    std::unique_ptr<EditorSession> session;
    ScriptEditor editor;

    // This body runs before any member is destroyed, so the editor lets go of the session while
    // the session and its store still exist.
    ~EditorFlow() override { editor.attachSession(nullptr); }

    void load(const QStringList& lines)
    {
        Document d;
        int cursor = 0, offset = 0;
        for (QString line : lines) {
            if (const qsizetype bar = line.indexOf(u'|'); bar >= 0) {
                // Counts document positions, where each block takes its text plus one separator.
                // For "action:ab", "action:c|d" the second block starts at 3 and the cursor lands
                // on 3 + (8 - 6 - 1) = 4.
                cursor = offset + int(bar - line.indexOf(u':') - 1);
                line.remove(bar, 1);
            }
            d.blocks.push_back(blockOf(line));
            offset += int(d.blocks.back().text().size()) + 1;
        }
        open(d);
        QTextCursor c(editor.document());
        c.setPosition(cursor);
        editor.setTextCursor(c);
    }

    // A new session of script "s" over the document, shown.
    void open(const Document& d)
    {
        // Detach first: the editor must not keep a pointer to the session that reset() destroys.
        editor.attachSession(nullptr);
        session.reset();
        store.setActiveScript(QStringLiteral("s"), serializeDocument(d), std::nullopt);
        session = std::make_unique<EditorSession>(store, scheduler, writer);
        editor.attachSession(session.get());
        editor.resize(900, 600);
        editor.show();
        scheduler.advance(100);
    }

    ScreenplayDocument& doc() { return session->document(); }

    std::string dump() const
    {
        static const QStringList levels = {QStringLiteral("act"), QStringLiteral("seq"), QStringLiteral("beat")};
        QStringList out;
        const QTextCursor c = editor.textCursor();
        for (QTextBlock b = editor.document()->firstBlock(); b.isValid(); b = b.next()) {
            const Block block = DocumentBinding::readBlock(b);
            QString text = block.text(true);
            // A block's length includes its separator, so a cursor after the last character still
            // belongs to that block. A selection gets no mark.
            if (!c.hasSelection() && c.position() >= b.position() && c.position() < b.position() + b.length())
                text.insert(c.position() - b.position(), u'|');
            const QString kind = block.kind == Block::Kind::Outline     ? levels.value(block.outlineLevel - 1)
                                 : block.kind == Block::Kind::PageBreak ? QStringLiteral("page-break")
                                                                         : block.scriptType;
            out << kind + u':' + text;
        }
        return out.join(QStringLiteral(" / ")).toStdString();
    }

    void type(const char* text) { QTest::keyClicks(&editor, QString::fromUtf8(text)); }
    void press(Qt::Key key) { QTest::keyClick(&editor, key); }
};

} // namespace lumora::test
