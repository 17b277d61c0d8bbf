#pragma once

// Shared by the Fountain and FDX tests: documents built in a line, shown one element per line, and
// fixture files read as bytes.

#include "editor/document.h"
#include "formats/title_page_fields.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

// Readable failure messages; QString lives in the global namespace, so this is found by lookup.
static inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace lumora::test {

inline InlineNode run(const QString& text, int format = 0)
{
    return InlineNode::makeText(text, format);
}

inline Block element(const QString& type, std::initializer_list<InlineNode> runs)
{
    Block block = Block::makeElement(type);
    block.children.assign(runs.begin(), runs.end());
    return block;
}

inline Block element(const QString& type, const QString& text)
{
    return element(type, {run(text)});
}

inline Document documentOf(std::initializer_list<Block> blocks)
{
    Document document;
    document.blocks.assign(blocks.begin(), blocks.end());
    return document;
}

// "[type] " then the runs separated by "|", a formatted run as "{bits}text", a line break as "\u21b5";
// a centred element as "[type center]", a cue marked as the right half of a dual pair as
// "[character ^]"; blocks that are no element as "(outline N)", "(page break)"
// and "(paragraph)"; a comment run or tab as "(not text)".
inline QString describe(const Block& block)
{
    QString line;
    switch (block.kind) {
    case Block::Kind::ScriptParagraph:
        line = block.format.isEmpty() ? QStringLiteral("[%1]").arg(block.scriptType)
                                      : QStringLiteral("[%1 %2]").arg(block.scriptType, block.format);
        if (block.dualDialogue)
            line.insert(line.size() - 1, QStringLiteral(" ^"));
        break;
    case Block::Kind::Outline: line = QStringLiteral("(outline %1)").arg(block.outlineLevel); break;
    case Block::Kind::PageBreak: line = QStringLiteral("(page break)"); break;
    case Block::Kind::Paragraph: line = QStringLiteral("(paragraph)"); break;
    }
    QStringList runs;
    for (const InlineNode& node : block.children) {
        if (node.kind == InlineNode::Kind::LineBreak) {
            runs << QStringLiteral("\u21b5");
            continue;
        }
        QString text = node.kind == InlineNode::Kind::Text ? QString() : QStringLiteral("(not text)");
        if (node.format != 0)
            text += QStringLiteral("{%1}").arg(node.format);
        runs << text + node.text;
    }
    if (!runs.isEmpty())
        line += QLatin1Char(' ') + runs.join(QLatin1Char('|'));
    return line;
}

inline QStringList describe(const Document& document)
{
    QStringList lines;
    for (const Block& block : document.blocks)
        lines << describe(block);
    return lines;
}

inline std::string show(const QStringList& lines)
{
    return ("\n  " + lines.join(QStringLiteral("\n  "))).toStdString();
}

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(LUMORA_FIXTURES_DIR "/formats/") + name;
}

inline QByteArray fixtureBytes(const QString& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name.toStdString();
    return file.readAll();
}

// The sample both writers' byte-exact fixtures are written from: every element type, formats, a
// comment run, a tab, a line break, an outline entry, a page break, a blank element and the
// characters XML escapes.
inline Document sampleScript()
{
    Block dialogue = element(QStringLiteral("dialogue"), {run("Is anyone "), run("up", FormatItalic), run(" there?")});
    Block keeper = element(QStringLiteral("dialogue"), {run("Only the "), run("keeper", FormatBold | FormatUnderline), run(".")});
    Block linebreak = element(QStringLiteral("action"), {run("The lamp"), InlineNode::makeLineBreak(), run(" dies.")});
    Block cliff = element(QStringLiteral("heading"),
                          {InlineNode::makeComment("EXT. CLIFF", "c1", "rose"), run(" - DAWN")});
    Block tab = element(QStringLiteral("action"), {run("Waves:"), InlineNode::makeTab(), run("grey.")});
    return documentOf({
        element("heading", "INT. LIGHTHOUSE - NIGHT"),
        element("action", {run("Rain hammers the glass. "), run("A lamp", FormatBold), run(" swings.")}),
        element("action", "Nobody has climbed these stairs in years."),
        element("character", "ELSA"),
        element("parenthetical", "whispering"),
        dialogue,
        element("character", "TOM (O.S.)"),
        keeper,
        Block::makeOutline(1, "# Act Two"),
        Block::makePageBreak(),
        element("subheading", "LATER"),
        linebreak,
        element("action", "   "),
        element("transition", "CUT TO:"),
        cliff,
        tab,
        element("action", "Tom & Elsa say \"goodbye\" <quietly> \u2014 it's over."),
    });
}

inline TitlePageFields sampleTitlePage()
{
    TitlePageFields page;
    page.title = QStringLiteral("The Lighthouse");
    page.writtenBy = QStringLiteral("Written by");
    page.author = QStringLiteral("Mara Quill");
    page.draftDate = QStringLiteral("March 2025");
    page.copyright = QStringLiteral("\u00a9 2025 Mara Quill");
    page.contactInfo = QStringLiteral("mara@example.com\n\n555-0100");
    return page;
}

} // namespace lumora::test
