// libFuzzer harness for the FDX reader: an FDX file is outside input.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLUMORA_BUILD_FUZZ=ON -DLUMORA_BUILD_TESTS=OFF
//   cmake --build build-fuzz --target fdx_reader_fuzz
//   build-fuzz/fuzz/fdx_reader_fuzz -max_len=65536 -max_total_time=300 fuzz-corpus/fdx
// Seed the corpus with a few small FDX files (tests/fixtures/formats/*.fdx); -dict with the element
// and attribute names (FinalDraft, Content, Paragraph, Text, Type=) helps it past the structure checks.
//
// Besides crashes it checks: a refusal carries a message, a kind and, for parse errors, its code;
// every imported element is a known type whose runs (text with bold, italic and underline, and line
// breaks) start with a visible character and hold at most 10 000 units; the document survives the
// stored form; and writing it as FDX reads back to the same elements and texts (subheadings come back
// as action, the one loss the format has).

#include "fuzz_support.h"
#include "editor/document.h"
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace lumora;

namespace {

void checkRefusal(const FdxReadResult& result)
{
    LUMORA_FUZZ_CHECK(!result.error.isEmpty());
    LUMORA_FUZZ_CHECK(result.errorKind != FdxErrorKind::None);
    if (result.errorCode == FDX_XML_PARSE_ERROR)
        LUMORA_FUZZ_CHECK(result.error.startsWith(QLatin1StringView("XML parsing error: ")));
    if (result.errorCode == FDX_NO_CONTENT)
        LUMORA_FUZZ_CHECK(result.error == QLatin1StringView("No valid content found in FDX file"));
}

void checkElements(const Document& document)
{
    LUMORA_FUZZ_CHECK(!document.blocks.empty());
    for (const Block& block : document.blocks) {
        LUMORA_FUZZ_CHECK(block.kind == Block::Kind::ScriptParagraph);
        LUMORA_FUZZ_CHECK(isKnownElementType(block.scriptType));
        LUMORA_FUZZ_CHECK(block.format.isEmpty() || block.format == QLatin1StringView("center"));
        LUMORA_FUZZ_CHECK(!block.children.empty());
        const InlineNode& first = block.children.front();
        LUMORA_FUZZ_CHECK(first.kind == InlineNode::Kind::Text && !first.text.front().isSpace());
        for (const InlineNode& run : block.children) {
            LUMORA_FUZZ_CHECK(run.kind == InlineNode::Kind::Text || run.kind == InlineNode::Kind::LineBreak);
            LUMORA_FUZZ_CHECK((run.format & ~(FormatBold | FormatItalic | FormatUnderline)) == 0);
            if (run.kind == InlineNode::Kind::Text)
                LUMORA_FUZZ_CHECK(!run.text.isEmpty() && !run.text.contains(QLatin1Char('\n')));
        }
        LUMORA_FUZZ_CHECK(block.text(true).size() <= FDX_MAX_PARAGRAPH_LENGTH);
        const InlineNode& last = block.children.back();
        LUMORA_FUZZ_CHECK(last.kind != InlineNode::Kind::Text || !last.text.back().isHighSurrogate());
    }
}

QString afterXml(QString text)
{
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.trimmed();
}

void checkRoundTrip(const Document& document)
{
    const DocumentParseResult stored = parseDocument(serializeDocument(document));
    LUMORA_FUZZ_CHECK(stored.ok() && *stored.document == document);

    const FdxReadResult again = readFdxText(writeFdx(document));
    LUMORA_FUZZ_CHECK(again.ok());
    const std::vector<Block>& before = document.blocks;
    const std::vector<Block>& after = again.document->blocks;
    qsizetype j = 0;
    for (const Block& block : before) {
        const QString expected = afterXml(block.text(true));
        if (expected.isEmpty())
            continue; // only spaces and line ends: not written
        LUMORA_FUZZ_CHECK(j < qsizetype(after.size()));
        const Block& read = after[std::size_t(j++)];
        LUMORA_FUZZ_CHECK(read.text(true) == expected);
        const bool subheading = block.scriptType == QLatin1StringView("subheading");
        LUMORA_FUZZ_CHECK(read.scriptType == (subheading ? QStringLiteral("action") : block.scriptType));
    }
    LUMORA_FUZZ_CHECK(j == qsizetype(after.size()));
}

} // namespace

// The reader warns on every unknown paragraph type and long text; printing those would slow the
// run to a crawl.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes as a file holds them: the reader decodes them as they declare.
    const FdxReadResult result = readFdxBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!result.ok()) {
        checkRefusal(result);
        return 0;
    }
    LUMORA_FUZZ_CHECK(result.errorKind == FdxErrorKind::None && result.error.isEmpty());
    checkElements(*result.document);
    checkRoundTrip(*result.document);
    return 0;
}
