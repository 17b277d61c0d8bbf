#pragma once

#include <cstddef>
#include <vector>

namespace lumora {

// Prefix sums over a sequence of non-negative values (block heights) with O(log n) point updates,
// O(log n) prefix queries and O(log n) search by offset. Inserting or erasing entries rebuilds the
// tree in O(n), which is cheap next to what causes it (a block added to or removed from a document).
//
// With T = double the sums are exact as long as every value is a multiple of a power of two (the
// layout rounds heights to 1/64 px), so updates never drift.
template <typename T>
class FenwickTree {
public:
    FenwickTree() = default;
    explicit FenwickTree(std::vector<T> values) { assign(std::move(values)); }

    void assign(std::vector<T> values)
    {
        m_values = std::move(values);
        rebuild();
    }

    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    const T& value(std::size_t index) const { return m_values[index]; }
    const std::vector<T>& values() const { return m_values; }

    // Precondition: index < size().
    void set(std::size_t index, T value)
    {
        const T delta = value - m_values[index];
        m_values[index] = value;
        if (delta == T{})
            return;
        for (std::size_t i = index + 1; i <= m_tree.size(); i += i & (~i + 1))
            m_tree[i - 1] += delta;
    }

    // Sum of the first `count` values; count is clamped to size().
    T prefixSum(std::size_t count) const
    {
        if (count > m_values.size())
            count = m_values.size();
        T sum{};
        for (std::size_t i = count; i > 0; i -= i & (~i + 1))
            sum += m_tree[i - 1];
        return sum;
    }

    T total() const { return prefixSum(m_values.size()); }

    // The entry that covers `offset` when the values are laid end to end: the smallest index with
    // prefixSum(index + 1) > offset. Zero-sized entries never cover anything. Returns size() when
    // offset lies at or past the total, 0 when it is negative.
    std::size_t findByOffset(T offset) const
    {
        if (offset < T{})
            return 0;
        std::size_t pos = 0;
        T remaining = offset;
        for (std::size_t step = highestPowerOfTwo(m_tree.size()); step > 0; step >>= 1) {
            const std::size_t next = pos + step;
            if (next <= m_tree.size() && m_tree[next - 1] <= remaining) {
                pos = next;
                remaining -= m_tree[next - 1];
            }
        }
        return pos;
    }

    // Inserts `count` copies of `value` before `index` (index <= size()).
    void insert(std::size_t index, std::size_t count, T value)
    {
        m_values.insert(m_values.begin() + static_cast<std::ptrdiff_t>(index), count, value);
        rebuild();
    }

    // Erases `count` entries starting at `index` (index + count <= size()).
    void erase(std::size_t index, std::size_t count)
    {
        const auto first = m_values.begin() + static_cast<std::ptrdiff_t>(index);
        m_values.erase(first, first + static_cast<std::ptrdiff_t>(count));
        rebuild();
    }

    void resize(std::size_t count, T value = T{})
    {
        m_values.resize(count, value);
        rebuild();
    }

private:
    static std::size_t highestPowerOfTwo(std::size_t n)
    {
        std::size_t p = 1;
        while (p <= n / 2)
            p <<= 1;
        return n == 0 ? 0 : p;
    }

    // Linear-time construction: each node passes its partial sum on to its parent.
    void rebuild()
    {
        m_tree = m_values;
        for (std::size_t i = 1; i <= m_tree.size(); ++i) {
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= m_tree.size())
                m_tree[parent - 1] += m_tree[i - 1];
        }
    }

    std::vector<T> m_values;
    std::vector<T> m_tree;
};

} // namespace lumora
