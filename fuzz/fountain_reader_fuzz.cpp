// libFuzzer harness for the Fountain reader: any text file a writer picks is outside input.
//
//   cmake --build build-fuzz --target fountain_reader_fuzz
//   build-fuzz/fuzz/fountain_reader_fuzz -max_len=65536 -max_total_time=300 fuzz-corpus/fountain
// Seed the corpus with tests/fixtures/formats/*.fountain.
//
// Besides crashes it checks: reading never fails on content; every element is a known type; the
// document survives the stored form; and the writer's output of it reads again. (Writing and reading
// again is not a fixed point for arbitrary text: capitals next to title-page keys and cues change
// their reading, which the format allows, so only the stored form is held to an exact round trip.)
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

    const Document again = readFountainDocument(writeFountain(document));
    for (const Block& block : again.blocks) {
        if (block.kind == Block::Kind::ScriptParagraph)
            LUMORA_FUZZ_CHECK(isKnownElementType(block.scriptType));
    }
    return 0;
}
