// libFuzzer harness for reading and writing the stored document form: the JSON text is outside
// input (files, backups, the backend).
//
// Build with the fuzz tree (it picks up every fuzz/*_fuzz.cpp):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DLUMORA_BUILD_FUZZ=ON -DLUMORA_BUILD_TESTS=OFF
//   cmake --build build-fuzz --target document_fuzz
//   build-fuzz/fuzz/document_fuzz -max_len=65536 -max_total_time=300 fuzz-corpus/document
// or by hand:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -I src \
//     $(pkg-config --cflags Qt6Core) fuzz/document_fuzz.cpp src/editor/document.cpp \
//     src/editor/document_reader.cpp $(pkg-config --libs Qt6Core) -o /tmp/document_fuzz
// Seed the corpus with a few stored documents (a real script's content field) for deep coverage.
//
// Besides crashes it checks: a failed read says why; whatever is read writes back in the JSON
// library's own compact form, reads back to the same document and writes the same text again;
// merging runs is idempotent and survives the same round trip; and the reader agrees with
// nlohmann on what is JSON at all.

#include "fuzz_support.h"
#include "editor/document.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace lumora;

namespace {

// nlohmann's verdict on the same bytes, through its SAX interface so that no tree is built.
enum class Verdict { Json, NotJson, NumberOverflow };

class Acceptor : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        // 406: a number too large for a double, which nlohmann refuses and we only skip.
        m_verdict = error.id == 406 ? Verdict::NumberOverflow : Verdict::NotJson;
        return false;
    }
    Verdict verdict() const { return m_verdict; }

private:
    Verdict m_verdict = Verdict::Json;
};

Verdict nlohmannVerdict(const std::string& input)
{
    Acceptor acceptor;
    nlohmann::json::sax_parse(input, &acceptor);
    return acceptor.verdict();
}

void checkRoundTrip(const Document& document)
{
    const std::string written = serializeDocumentUtf8(document);
    LUMORA_FUZZ_CHECK(nlohmann::ordered_json::parse(written).dump() == written);
    const DocumentParseResult again = parseDocument(written);
    LUMORA_FUZZ_CHECK(again.ok());
    LUMORA_FUZZ_CHECK(*again.document == document);
    LUMORA_FUZZ_CHECK(serializeDocumentUtf8(*again.document) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const DocumentParseResult result = parseDocument(input);
    LUMORA_FUZZ_CHECK(result.ok() == result.error.isEmpty());

    // nlohmann takes a NUL byte outside a string for the end of the text; RFC 8259 does not, nor do we.
    if (input.find('\0') == std::string::npos) {
        const Verdict verdict = nlohmannVerdict(input);
        if (result.ok())
            LUMORA_FUZZ_CHECK(verdict != Verdict::NotJson);
        else if (verdict == Verdict::Json)
            LUMORA_FUZZ_CHECK(!result.error.startsWith(QStringLiteral("malformed JSON")));
    }
    if (!result.ok())
        return 0;

    const Document& document = *result.document;
    checkRoundTrip(document);

    // Valid UTF-8 by now, so the QString entry point must read the same document.
    const DocumentParseResult viaQString = parseDocument(QString::fromUtf8(input.data(), qsizetype(input.size())));
    LUMORA_FUZZ_CHECK(viaQString.ok() && *viaQString.document == document);

    Document merged = document;
    normalizeDocument(merged);
    Document mergedTwice = merged;
    normalizeDocument(mergedTwice);
    LUMORA_FUZZ_CHECK(mergedTwice == merged);
    checkRoundTrip(merged);

    for (const Block& block : merged.blocks) {
        LUMORA_FUZZ_CHECK(block.text(false).size() <= block.text(true).size());
        for (const InlineNode& node : block.children)
            LUMORA_FUZZ_CHECK(node.kind == InlineNode::Kind::Tab || node.kind == InlineNode::Kind::LineBreak || !node.text.isEmpty());
    }
    return 0;
}
