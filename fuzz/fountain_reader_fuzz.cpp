// libFuzzer harness for the Fountain reader: any text file a writer picks is outside input.
//
//   cmake --build build-fuzz --target fountain_reader_fuzz
//   build-fuzz/fuzz/fountain_reader_fuzz -max_len=65536 -max_total_time=300 fuzz-corpus/fountain
// Seed the corpus with tests/fixtures/formats/*.fountain.
//
// Besides crashes it checks: reading never fails on content; every element is a known type; the
// document survives the stored form; and the writer's output of it reads back to the same document
// and title page (after the first reading, writing and reading again is a fixed point).
// This harness found the stored form dropping a run that began with U+FEFF.

#include "fuzz_support.h"
#include "editor/document.h"
#include "formats/fountain_reader.h"
#include "formats/fountain_writer.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace lumora;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Document document = readFountainDocument(text);
    for (const Block& block : document.blocks) {
        if (block.kind == Block::Kind::ScriptParagraph)
            LUMORA_FUZZ_CHECK(isKnownElementType(block.scriptType));
    }
    const DocumentParseResult stored = parseDocument(serializeDocument(document));
    LUMORA_FUZZ_CHECK(stored.ok() && *stored.document == document);

    const FountainScript first = readFountainScript(text);
    const FountainScript again = readFountainScript(writeFountain(first.document, first.titlePage));
    LUMORA_FUZZ_CHECK(again.document == first.document && again.titlePage == first.titlePage);
    return 0;
}
