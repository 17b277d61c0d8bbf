#include "storage/text_compressor.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace lumora {

namespace {

constexpr int kBitsPerUnit = 15;
constexpr char16_t kUnitOffset = 32;
constexpr char16_t kLastUnit = kUnitOffset + (1 << kBitsPerUnit) - 1; // 32799
constexpr quint64 kFirstCode = 3;

// Codes below kFirstCode are stream tokens, never dictionary entries.
enum Token : quint64 { LiteralByte = 0, LiteralWide = 1, EndOfStream = 2 };

// The code width grows by one bit whenever the countdown runs out. Both directions apply the same
// rule at the same points of the stream, which is what keeps them in step without any header.
struct CodeWidth {
    int bits;
    quint64 countdown;

    void step()
    {
        if (--countdown == 0) {
            countdown = bits < 63 ? quint64(1) << bits : std::numeric_limits<quint64>::max();
            ++bits;
        }
    }
};

quint32 reverseBits(quint32 v)
{
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    return __builtin_bswap32(v);
}

// Values go in least significant bit first, and each 15-bit group fills from its most significant
// bit: so the stream is the values' bits, each value reversed, one after the other. They collect at
// the low end of an accumulator and leave from its top a whole group at a time, straight into the
// result's own buffer.
class BitWriter {
public:
    explicit BitWriter(qsizetype expectedUnits) { grow(std::max<qsizetype>(expectedUnits, 64)); }

    void write(quint64 value, int width)
    {
        if (width > 32) {
            // Only codes that outgrow 32 bits get here; past 64 bits they are all zeros.
            write(value & 0xFFFFFFFFu, 32);
            write(value >> 32, width - 32);
            return;
        }
        if (m_end - m_cursor < 4)
            grow(2 * (m_end - m_begin));
        m_bits = (m_bits << width) | (reverseBits(quint32(value)) >> (32 - width));
        m_pending += width;
        while (m_pending >= kBitsPerUnit) {
            m_pending -= kBitsPerUnit;
            *m_cursor++ = char16_t(((m_bits >> m_pending) & 0x7FFF) + kUnitOffset);
        }
    }

    // Pads the open group with zeros. A stream whose last group is already full still gets a whole
    // group of zeros: that is how the format ends, and files already written end that way.
    QString finish()
    {
        write(0, kBitsPerUnit - m_pending);
        *m_cursor++ = u' ';
        const qsizetype size = m_cursor - m_begin;
        m_text.resize(size);
        // The buffer was sized from a guess; a text that is kept must not carry a large unused tail.
        if (m_text.capacity() > size + size / 4 + 64)
            m_text.squeeze();
        return std::move(m_text);
    }

private:
    void grow(qsizetype capacity)
    {
        const qsizetype used = m_cursor - m_begin;
        m_text.resize(capacity);
        m_begin = reinterpret_cast<char16_t*>(m_text.data());
        m_cursor = m_begin + used;
        m_end = m_begin + capacity;
    }

    QString m_text;
    char16_t* m_begin = nullptr;
    char16_t* m_cursor = nullptr;
    char16_t* m_end = nullptr;
    quint64 m_bits = 0;
    int m_pending = 0; // bits at the low end of m_bits not yet emitted, always below 15
};

// Zeroed memory from the system, touched only where it is used; a large block sits on huge pages
// where the system offers them, since on 4 KiB pages nearly every random access would also miss the
// TLB. Freed with FreeMemory.
void* zeroedMemory(size_t bytes)
{
    void* memory = std::calloc(bytes, 1);
    if (!memory)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes >= 2 * kHugePage) {
        // Only whole huge pages inside the block can be backed by one.
        const auto from = (reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
        const auto to = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kHugePage - 1);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
    return memory;
}

struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};

// The compressor's strings of two or more units, as a trie flattened into one open-addressing
// table: the key of w + c is (code of w) << 16 | c. No string keys are built, so a unit costs at
// most one probe.
//
// The table is probed at random, so its size is the cost. Texts below 2^24 - 2^16 units (every
// script) can make no code of 24 bits, and pack key and code into one 8-byte slot; longer ones take
// 12 bytes. The table fills to at most 70 %, so probe runs stay short whatever the text. An empty
// slot is all zeros (no string extends code 0), so a fresh table is zeroed memory.
struct PackedSlot {
    static constexpr quint64 kCodeLimit = quint64(1) << 24;
    quint64 bits; // code << 40 | key

    quint64 key() const { return bits & 0xFF'FFFF'FFFFull; }
    quint32 code() const { return quint32(bits >> 40); }
    void fill(quint64 key, quint32 code) { bits = key | (quint64(code) << 40); }
};

struct WideSlot {
    static constexpr quint64 kCodeLimit = quint64(1) << 32;
    quint32 prefix;
    quint32 codeBits;
    char16_t unit;

    quint64 key() const { return (quint64(prefix) << 16) | unit; }
    quint32 code() const { return codeBits; }
    void fill(quint64 key, quint32 code)
    {
        prefix = quint32(key >> 16);
        unit = char16_t(key);
        codeBits = code;
    }
};

template <class Slot>
class CodeTable {
public:
    explicit CodeTable(qsizetype expectedEntries)
    {
        size_t capacity = 1024;
        while (capacity * 7 < size_t(expectedEntries) * 10)
            capacity *= 2;
        allocate(capacity);
    }

    // The slot of key: its string's, or the empty one where it would go.
    Slot& find(quint64 key) const
    {
        size_t index = indexOf(key);
        while (m_slots[index].key() != key && m_slots[index].key() != 0)
            index = (index + 1) & m_mask;
        return m_slots[index];
    }

    void prefetch(quint64 key) const { __builtin_prefetch(&m_slots[indexOf(key)]); }

    // Fills the empty slot that find returned; no slot may be held across this call.
    void insert(Slot& slot, quint64 key, quint32 code)
    {
        slot.fill(key, code);
        if (++m_used * 10 > m_capacity * 7)
            allocate(m_capacity * 2);
    }

private:
    size_t indexOf(quint64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }

    using Slots = std::unique_ptr<Slot[], FreeMemory>;

    static Slots zeroedSlots(size_t capacity) { return Slots(static_cast<Slot*>(zeroedMemory(capacity * sizeof(Slot)))); }

    void allocate(size_t capacity)
    {
        Slots old = zeroedSlots(capacity);
        old.swap(m_slots);
        const size_t oldCapacity = m_capacity;
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_shift = 64 - std::countr_zero(capacity);
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].key() != 0)
                find(old[i].key()) = old[i];
        }
    }

    Slots m_slots;
    size_t m_capacity = 0;
    size_t m_used = 0;
    size_t m_mask = 0;
    int m_shift = 64;
};

// The first string made from each string, by the code it extends: (code of w + c) << 16 | c, or 0.
// Codes come in the order strings are made, and the strings a text returns to most (its common
// words and their beginnings) are made early, so their entries sit close together at the front
// and stay in cache, where the same strings in the hashed table would each take a line of their
// own. Most steps through a text end here; only further strings made from the same one go to the
// table.
class FirstExtensions {
public:
    explicit FirstExtensions(qsizetype expectedCodes) { grow(std::max<size_t>(size_t(expectedCodes), 4096)); }

    quint64 operator[](quint32 code) const { return m_entries[code]; }
    void set(quint32 code, quint32 extension, char16_t unit) { m_entries[code] = (quint64(extension) << 16) | unit; }
    void prefetch(quint32 code) const { __builtin_prefetch(&m_entries[code]); }

    // Makes room for the entry of code.
    void reach(quint32 code)
    {
        if (code >= m_capacity)
            grow(2 * m_capacity);
    }

private:
    void grow(size_t capacity)
    {
        std::unique_ptr<quint64[], FreeMemory> entries(static_cast<quint64*>(zeroedMemory(capacity * sizeof(quint64))));
        if (m_entries)
            std::copy_n(m_entries.get(), m_capacity, entries.get());
        m_entries = std::move(entries);
        m_capacity = capacity;
    }

    std::unique_ptr<quint64[], FreeMemory> m_entries;
    size_t m_capacity = 0;
};

// Codes of single units, in pages of 256 made on first use: a text touches few pages (ASCII, a
// Latin supplement, punctuation), and a whole 64 K table per call costs more in page faults than
// a short text takes to code.
class UnitCodes {
public:
    quint32& operator[](char16_t unit)
    {
        std::unique_ptr<Page>& page = m_pages[unit >> 8];
        if (!page)
            page = std::make_unique<Page>();
        return (*page)[unit & 0xFF];
    }

    // 0 for a unit not seen yet.
    quint32 peek(char16_t unit) const
    {
        const Page* page = m_pages[unit >> 8].get();
        return page ? (*page)[unit & 0xFF] : 0;
    }

private:
    using Page = std::array<quint32, 256>;
    std::array<std::unique_ptr<Page>, 256> m_pages;
};

// How many strings the dictionary will hold, from a look at the start of the text: text in a small
// alphabet repeats itself (a screenplay makes about one entry per six units), while units from all over
// the 16-bit range (an already compressed text) rarely do, and make nearly one entry each. Sizing the
// table for it at once spares growing it, which is a pass over the whole table each time.
qsizetype expectedEntries(const char16_t* units, qsizetype count)
{
    const qsizetype looked = std::min<qsizetype>(count, 4096);
    qsizetype wide = 0;
    for (qsizetype i = 0; i < looked; ++i)
        wide += units[i] >= 256;
    return count / 8 + (looked > 0 ? qsizetype(double(count) * double(wide) / double(looked)) : 0);
}

// The output holds about one code per dictionary entry, each as wide as the number of codes made
// so far, plus the literals.
qsizetype expectedUnits(qsizetype entries)
{
    const qsizetype bits = entries * (std::bit_width(quint64(entries)) + 2) + 65536 * 3;
    return bits / kBitsPerUnit + 64;
}

// How far ahead the probe for a fresh start is fetched: enough to cover a miss to memory with the
// work of the units in between.
constexpr qsizetype kPrefetchDistance = 12;

template <class Slot>
class Encoder {
public:
    Encoder(const char16_t* units, qsizetype count)
        : Encoder(units, count, expectedEntries(units, count))
    {
    }

    QString run()
    {
        if (m_count > 0)
            encodeUnits();
        m_out.write(EndOfStream, m_width.bits);
        return m_out.finish();
    }

private:
    Encoder(const char16_t* units, qsizetype count, qsizetype entries)
        : m_units(units)
        , m_count(count)
        , m_out(expectedUnits(entries))
        , m_firstExtensions(entries + 4096)
        , m_dictionary(entries)
    {
    }

    // After a string ends, the next probe is for the unit that ended it followed by the one after;
    // where strings are short (an already compressed text) nearly every probe is such a one, so it
    // is fetched in advance and the misses overlap instead of following one another.
    void encodeUnits()
    {
        quint32 current = singleCode(m_units[0]);
        bool currentIsSingle = true;
        char16_t currentUnit = m_units[0];
        for (qsizetype i = 1; i < m_count; ++i) {
            if (i + kPrefetchDistance < m_count) {
                const quint32 ahead = m_singleCodes.peek(m_units[i + kPrefetchDistance - 1]);
                if (ahead != 0) {
                    m_firstExtensions.prefetch(ahead);
                    m_dictionary.prefetch((quint64(ahead) << 16) | m_units[i + kPrefetchDistance]);
                }
            }
            const char16_t unit = m_units[i];
            const quint32 single = singleCode(unit);
            // A third of the steps through a text end in the table; its slot is fetched alongside the
            // first extension so that those steps wait for memory once, not twice.
            const quint64 key = (quint64(current) << 16) | unit;
            m_dictionary.prefetch(key);
            const quint64 first = m_firstExtensions[current];
            if (first != 0 && char16_t(first) == unit) {
                current = quint32(first >> 16);
                currentIsSingle = false;
                continue;
            }
            if (first == 0) {
                m_firstExtensions.set(current, newCode(), unit);
            } else {
                Slot& slot = m_dictionary.find(key);
                if (slot.key() != 0) {
                    current = slot.code();
                    currentIsSingle = false;
                    continue;
                }
                m_dictionary.insert(slot, key, newCode());
            }
            emit(current, currentIsSingle, currentUnit);
            current = single;
            currentIsSingle = true;
            currentUnit = unit;
        }
        emit(current, currentIsSingle, currentUnit);
    }

    quint32 singleCode(char16_t unit)
    {
        quint32& code = m_singleCodes[unit];
        if (code == 0) {
            code = newCode();
            m_pending.set(unit);
        }
        return code;
    }

    quint32 newCode()
    {
        m_firstExtensions.reach(m_nextCode);
        return m_nextCode++;
    }

    // A unit's first appearance travels as a literal; from then on it goes by its code.
    void emit(quint32 code, bool isSingle, char16_t unit)
    {
        if (isSingle && m_pending.test(unit)) {
            if (unit < 256) {
                m_out.write(LiteralByte, m_width.bits);
                m_out.write(unit, 8);
            } else {
                m_out.write(LiteralWide, m_width.bits);
                m_out.write(unit, 16);
            }
            m_width.step();
            m_pending.reset(unit);
        } else {
            m_out.write(code, m_width.bits);
        }
        m_width.step();
    }

    const char16_t* m_units;
    qsizetype m_count;
    BitWriter m_out;
    FirstExtensions m_firstExtensions;
    CodeTable<Slot> m_dictionary; // the strings after the first made from the same one
    UnitCodes m_singleCodes; // 0 until the unit is first seen
    std::bitset<65536> m_pending;
    CodeWidth m_width{2, 2};
    quint32 m_nextCode = kFirstCode;
};

// Every code is below kFirstCode + 2^16 single units + one string per input unit.
template <class Slot>
bool fitsCodes(qsizetype count)
{
    return quint64(count) + kFirstCode + 65536 < Slot::kCodeLimit;
}


// Reads from the most significant bit of each unit down, whole units at a time into an accumulator.
// A unit outside the coded range fails the read only once a bit is actually taken from it, so
// anything after the end token is never looked at. Reading past the last unit fails too: a complete
// stream always ends with padding and the space, so such a read means the text was cut short, and a
// cut text must not pass for a whole one.
class BitReader {
public:
    BitReader(const char16_t* units, qsizetype count)
        : m_units(units)
        , m_count(count)
        , m_totalBits(quint64(count) * kBitsPerUnit)
        , m_firstBadBit(m_totalBits)
    {
    }

    quint64 read(int width)
    {
        if (width > 32) {
            // Bits past the 64th cannot be held and are dropped.
            const quint64 low = read(32);
            return low | (read(width - 32) << 32);
        }
        while (m_available < width)
            refill();
        m_available -= width;
        const auto bits = quint32((m_bits >> m_available) & ((quint64(1) << width) - 1));
        m_position += quint64(width);
        if (m_position > m_firstBadBit)
            m_failed = true;
        // The first bit read is the value's least significant.
        return reverseBits(bits) >> (32 - width);
    }

    bool exhausted() const { return m_position >= m_totalBits; }
    bool failed() const { return m_failed; }

private:
    // Past the last unit it feeds zeros, which m_firstBadBit already forbids reading.
    void refill()
    {
        quint32 group = 0;
        if (m_next < m_count) {
            const char16_t unit = m_units[m_next];
            if ((unit < kUnitOffset || unit > kLastUnit) && m_firstBadBit == m_totalBits)
                m_firstBadBit = quint64(m_next) * kBitsPerUnit;
            group = quint32(unit - kUnitOffset) & 0x7FFF;
        }
        ++m_next;
        m_bits = (m_bits << kBitsPerUnit) | group;
        m_available += kBitsPerUnit;
    }

    const char16_t* m_units;
    qsizetype m_count;
    quint64 m_totalBits;
    quint64 m_firstBadBit; // reading this bit or any later one fails
    quint64 m_position = 0; // bits read so far
    qsizetype m_next = 0; // the next unit to load
    quint64 m_bits = 0;
    int m_available = 0; // bits at the low end of m_bits not read yet
    bool m_failed = false;
};

// Every dictionary string is a stretch of the output already written (an entry is always followed
// in the output by the entry that extends it), so the dictionary holds spans, not strings, and
// decoding stays linear in the size of the result.
class Decoder {
public:
    Decoder(const char16_t* units, qsizetype count, qsizetype maxLength)
        : m_in(units, count)
        , m_maxLength(size_t(std::max<qsizetype>(maxLength, 0)))
    {
        m_out.reserve(qsizetype(std::min(size_t(count) * 3, m_maxLength)));
        m_entries.reserve(size_t(count));
    }

    QString run()
    {
        const quint64 first = m_in.read(2);
        if (m_in.failed() || first > LiteralWide)
            return {};
        Span previous{};
        if (!readLiteral(first, previous))
            return {};
        for (;;) {
            if (m_in.exhausted())
                return {};
            const quint64 token = m_in.read(m_width.bits);
            if (m_in.failed())
                return {};
            if (token == EndOfStream)
                break;
            Span entry{};
            if (token <= LiteralWide) {
                if (!readLiteral(token, entry))
                    return {};
                m_width.step();
            } else if (!appendEntry(token, previous, entry)) {
                return {};
            }
            m_entries.push_back({previous.start, previous.length + 1});
            m_width.step();
            previous = entry;
        }
        return m_out;
    }

private:
    struct Span {
        size_t start;
        size_t length;
    };

    quint64 nextCode() const { return kFirstCode + m_entries.size(); }

    bool readLiteral(quint64 token, Span& entry)
    {
        const auto unit = char16_t(m_in.read(token == LiteralByte ? 8 : 16));
        if (m_in.failed())
            return false;
        entry = {size_t(m_out.size()), 1};
        char16_t* data = grow(1);
        if (!data)
            return false;
        data[entry.start] = unit;
        m_entries.push_back(entry);
        return true;
    }

    // A token may name the code about to be defined: the previous entry followed by its own first unit.
    bool appendEntry(quint64 token, Span previous, Span& entry)
    {
        const quint64 next = nextCode();
        if (token > next)
            return false;
        const Span source = token == next ? previous : m_entries[size_t(token - kFirstCode)];
        const size_t length = source.length + (token == next ? 1 : 0);
        entry = {size_t(m_out.size()), length};
        char16_t* data = grow(length);
        if (!data)
            return false;
        std::copy_n(data + source.start, source.length, data + entry.start);
        if (token == next)
            data[entry.start + source.length] = data[source.start];
        return true;
    }

    // Lengthens the result by extra units and returns its (possibly moved) buffer, or null when the
    // bound would be passed. The result is built in place so that no second copy of a large text is
    // ever held; capacity doubles so that appending stays linear overall.
    char16_t* grow(size_t extra)
    {
        const size_t needed = size_t(m_out.size()) + extra;
        if (needed > m_maxLength)
            return nullptr;
        if (needed > size_t(m_out.capacity()))
            m_out.reserve(qsizetype(std::min(std::max(needed, size_t(m_out.capacity()) * 2), m_maxLength)));
        m_out.resize(qsizetype(needed));
        return reinterpret_cast<char16_t*>(m_out.data());
    }

    BitReader m_in;
    size_t m_maxLength;
    QString m_out;
    std::vector<Span> m_entries; // m_entries[i] is code kFirstCode + i
    CodeWidth m_width{3, 4};
};

} // namespace

QString TextCompressor::compress(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    if (fitsCodes<PackedSlot>(text.size()))
        return Encoder<PackedSlot>(units, text.size()).run();
    return Encoder<WideSlot>(units, text.size()).run();
}

QString TextCompressor::decompress(const QString& coded)
{
    return decompress(coded, maxDecodedLength());
}

QString TextCompressor::decompress(const QString& coded, qsizetype maxLength)
{
    if (coded.isEmpty())
        return {};
    try {
        Decoder decoder(reinterpret_cast<const char16_t*>(coded.utf16()), coded.size(), maxLength);
        return decoder.run();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace lumora
