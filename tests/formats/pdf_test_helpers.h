#pragma once

// Small document builders shared by the PDF layout and PDF file tests.
#include "editor/document.h"

#include <QString>

#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace lumora::pdf_test {

inline Block element(const QString& type, const QString& text, int format = 0)
{
    Block block = Block::makeElement(type, QString());
    block.children.push_back(InlineNode::makeText(text, format));
    return block;
}

inline Document script(const std::vector<Block>& blocks)
{
    Document document;
    document.blocks = blocks;
    return document;
}

} // namespace lumora::pdf_test
