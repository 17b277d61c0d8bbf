// libFuzzer harness for the FDX reader: an FDX file is outside input.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLUMORA_BUILD_FUZZ=ON -DLUMORA_BUILD_TESTS=OFF
//   cmake --build build-fuzz --target fdx_reader_fuzz
//   build-fuzz/fuzz/fdx_reader_fuzz -max_len=65536 -max_total_time=300 fuzz-corpus/fdx
// Seed the corpus with a few small FDX files (tests/fixtures/formats/*.fdx); -dict with the element
// and attribute names (FinalDraft, Content, Paragraph, Text, Type=) helps it past the structure checks.
//
// Besides crashes it checks: a refusal carries a message, a kind and, for parse errors, its code;
// every imported element is a known type with one plain, trimmed, non-empty run of at most 10 000
// units; the document survives the stored form; and writing it as FDX reads back to the same
// elements (subheadings come back as action, the one loss the format has).

#include "editor/document.h"
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace lumora;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkRefusal(const FdxReadResult& result)
{
    check(!result.error.isEmpty());
    check(result.errorKind != FdxErrorKind::None);
    if (result.errorCode == FDX_XML_PARSE_ERROR)
        check(result.error.startsWith(QLatin1StringView("XML parsing error: ")));
    if (result.errorCode == FDX_NO_CONTENT)
        check(result.error == QLatin1StringView("No valid content found in FDX file"));
}

void checkElements(const Document& document)
{
    check(!document.blocks.empty());
    for (const Block& block : document.blocks) {
        check(block.kind == Block::Kind::ScriptParagraph);
        check(isKnownElementType(block.scriptType));
        check(block.children.size() == 1);
        const InlineNode& run = block.children.front();
        check(run.kind == InlineNode::Kind::Text && run.format == 0);
        check(!run.text.isEmpty() && run.text.size() <= FDX_MAX_PARAGRAPH_LENGTH);
        check(!run.text.front().isSpace());
        check(!run.text.back().isHighSurrogate());
    }
}

// What a text becomes after a trip through an XML file: line ends normalised by the parser, and
// trimmed again (a cut text may end in spaces).
QString afterXml(QString text)
{
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.trimmed();
}

void checkRoundTrip(const Document& document)
{
    const DocumentParseResult stored = parseDocument(serializeDocument(document));
    check(stored.ok() && *stored.document == document);

    const FdxReadResult again = readFdxText(writeFdx(document));
    check(again.ok());
    const std::vector<Block>& before = document.blocks;
    const std::vector<Block>& after = again.document->blocks;
    qsizetype j = 0;
    for (const Block& block : before) {
        const QString expected = afterXml(block.text());
        if (expected.isEmpty())
            continue; // only spaces and line ends: not written
        check(j < qsizetype(after.size()));
        const Block& read = after[std::size_t(j++)];
        check(read.text() == expected);
        const bool subheading = block.scriptType == QLatin1StringView("subheading");
        check(read.scriptType == (subheading ? QStringLiteral("action") : block.scriptType));
    }
    check(j == qsizetype(after.size()));
}

} // namespace

// The reader warns on every unknown paragraph type and long text; printing those would slow the
// run to a crawl.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const FdxReadResult result = readFdxText(text);
    if (!result.ok()) {
        checkRefusal(result);
        return 0;
    }
    check(result.errorKind == FdxErrorKind::None && result.error.isEmpty());
    checkElements(*result.document);
    checkRoundTrip(*result.document);
    return 0;
}
