#pragma once

#include <cstddef>
#include <string_view>

namespace lumora {

// Whether JSON text nests arrays and objects deeper than maxDepth, read from the bytes alone (strings
// are skipped, escapes honoured). Runs before any parse: parsers and serialisers that recurse per level
// can be brought down by a small body nested 100,000 deep. Malformed text is not judged here; the
// parser that follows refuses it. Header-only and Qt-free so the development backend shares it.
inline bool jsonNestsDeeperThan(std::string_view text, std::size_t maxDepth)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace lumora
