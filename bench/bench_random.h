#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora::bench {

// A small deterministic generator, so every run of a benchmark measures the same generated script.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed = 0x5eed) : m_state(seed) {}

    std::uint32_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(m_state >> 33);
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }
    template <std::size_t N> const char* pick(const char* const (&items)[N]) { return items[below(int(N))]; }

private:
    std::uint64_t m_state;
};

} // namespace lumora::bench
