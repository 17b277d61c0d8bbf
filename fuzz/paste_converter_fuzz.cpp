// libFuzzer harness for the paste converter: pasted HTML and plain text are outside input.
//
// Build (clang, from a configured build tree that has built lumora_core):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC \
//     -I src $(pkg-config --cflags Qt6Core) fuzz/paste_converter_fuzz.cpp \
//     src/editor/paste_converter.cpp src/editor/document.cpp $(pkg-config --libs Qt6Core) \
//     -o /tmp/paste_converter_fuzz
//   /tmp/paste_converter_fuzz -max_len=65536
//
// Besides crashes it checks the converter's promises: cleaning is idempotent and does not change
// what the HTML converts to, runs are already normalised, blocks have no direction, no text run
// carries a character the live document would read as structure, and a legacy paragraph holds text.

#include "fuzz_support.h"
#include "editor/paste_converter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace lumora;

namespace {

bool hasStructuralCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0 || u == 0x2028 || u == 0x2029 || u == 0xFFFC || u == 0xFDD0
            || u == 0xFDD1)
            return true;
    }
    return false;
}

void checkBlocks(const std::vector<Block>& blocks, bool fromHtml)
{
    for (const Block& block : blocks) {
        LUMORA_FUZZ_CHECK(block.kind == Block::Kind::ScriptParagraph || block.kind == Block::Kind::Paragraph);
        if (fromHtml)
            LUMORA_FUZZ_CHECK(!block.direction.has_value());
        std::vector<InlineNode> normalised = block.children;
        normalizeRuns(normalised);
        LUMORA_FUZZ_CHECK(normalised == block.children);
        bool text = false;
        for (const InlineNode& node : block.children) {
            LUMORA_FUZZ_CHECK(node.kind != InlineNode::Kind::Comment);
            if (node.kind == InlineNode::Kind::Tab)
                LUMORA_FUZZ_CHECK(node.text == QStringLiteral("\t") && node.detail == DetailUnmergeable);
            if (node.kind == InlineNode::Kind::Text)
                LUMORA_FUZZ_CHECK(!node.text.isEmpty() && !hasStructuralCharacter(node.text));
            text = text || node.kind != InlineNode::Kind::LineBreak;
        }
        if (fromHtml && block.kind == Block::Kind::Paragraph)
            LUMORA_FUZZ_CHECK(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString cleaned = PasteConverter::cleanHtml(input);
    LUMORA_FUZZ_CHECK(PasteConverter::cleanHtml(cleaned) == cleaned);

    const std::vector<Block> blocks = PasteConverter::htmlToBlocks(input);
    checkBlocks(blocks, true);
    LUMORA_FUZZ_CHECK(PasteConverter::htmlToBlocks(cleaned) == blocks);

    const std::vector<Block> lines = PasteConverter::plainTextToBlocks(input, QStringLiteral("dialogue"));
    LUMORA_FUZZ_CHECK(!lines.empty());
    checkBlocks(lines, false);
    return 0;
}
