#pragma once

#include "editor/document.h"
#include "editor/document_binding.h"
#include "editor/screenplay_document.h"
#include "editor/text_properties.h"

#include "common/scheduler.h"

#include <QTextBlock>
#include <QTextDocument>

namespace lumora::test {

// A document written as one "type:text" line per block. In the text "*" switches bold, "/" italic and
// "_" underline for what follows; "|" is a bare cursor, "[" and "]" the anchor and the position of a
// stretch (so "]...[" is a stretch selected backwards). Types: the element keys, "outline1".."outline3",
// "paragraph" and "page-break".
struct FormattingFixture {
    ManualScheduler clock;
    ScreenplayDocument doc{clock};

    void load(const QStringList& lines)
    {
        Document d;
        int anchor = 0, position = 0, offset = 0;
        for (const QString& line : lines) {
            const qsizetype colon = line.indexOf(u':');
            const QString type = colon < 0 ? line : line.left(colon);
            const QString spec = colon < 0 ? QString() : line.mid(colon + 1);
            Block b = type.startsWith(QLatin1String("outline")) ? Block::makeOutline(type.back().digitValue(), {})
                      : type == QLatin1String("paragraph")      ? Block::makeParagraph()
                      : type == QLatin1String("page-break")     ? Block::makePageBreak()
                                                                : Block::makeElement(type);
            int bits = 0, length = 0;
            QString run;
            auto flush = [&] {
                if (!run.isEmpty())
                    b.children.push_back(InlineNode::makeText(run, bits));
                run.clear();
            };
            for (const QChar c : spec) {
                const int bit = c == u'*' ? FormatBold : c == u'/' ? FormatItalic : c == u'_' ? FormatUnderline : 0;
                if (bit) {
                    flush();
                    bits ^= bit;
                } else if (c == u'|') {
                    anchor = position = offset + length;
                } else if (c == u'[') {
                    anchor = offset + length;
                } else if (c == u']') {
                    position = offset + length;
                } else {
                    run += c;
                    ++length;
                }
            }
            flush();
            d.blocks.push_back(b);
            offset += length + 1;
        }
        doc.setDocument(d);
        doc.setSelection(anchor, position);
    }

    // The format bits of every character of a block, one digit each ("0011": plain, then bold; hex, so "b" is bold, italic and underline).
    QString bitsOf(int blockNumber) const
    {
        QString out;
        const QTextBlock b = doc.textDocument()->findBlockByNumber(blockNumber);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const int bits = it.fragment().charFormat().intProperty(TextProperty::FormatBits);
            out += QString(it.fragment().length(), QString::number(bits, 16).at(0));
        }
        return out;
    }

    QStringList types() const
    {
        QStringList out;
        for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next())
            out << DocumentBinding::scriptTypeOf(b);
        return out;
    }
};

} // namespace lumora::test
