#include "storage/text_compressor.h"

#include <QtEndian>

#include <sys/mman.h>

#include <algorithm>
#include <array>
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

quint64 reverseBits(quint64 v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return qbswap(v);
}

// Values go in least significant bit first; each 15-bit group fills from its most significant bit.
class BitWriter {
public:
    explicit BitWriter(qsizetype expectedUnits) { m_units.reserve(size_t(expectedUnits)); }

    void write(quint64 value, int width)
    {
        // Reversed, the bit that goes first sits on top, so runs of bits move into a group at once.
        quint64 bits = reverseBits(value);
        for (int left = std::min(width, 64); left > 0;) {
            const int take = std::min(left, kBitsPerUnit - m_position);
            m_group = (m_group << take) | quint32(bits >> (64 - take));
            bits <<= take;
            left -= take;
            m_position += take;
            if (m_position == kBitsPerUnit)
                emitGroup();
        }
        for (int i = 64; i < width; ++i)
            write(0, 1);
    }

    // Pads the open group with zeros. A stream whose last group is already full still gets a whole
    // group of zeros: that is how the format ends, and files already written end that way.
    QString finish()
    {
        write(0, kBitsPerUnit - m_position);
        m_units.push_back(u' ');
        return QString(reinterpret_cast<const QChar*>(m_units.data()), qsizetype(m_units.size()));
    }

private:
    void emitGroup()
    {
        m_units.push_back(char16_t(m_group + kUnitOffset));
        m_group = 0;
        m_position = 0;
    }

    std::vector<char16_t> m_units;
    quint32 m_group = 0;
    int m_position = 0;
};

// The compressor's strings of two or more units, as a trie flattened into one open-addressing
// table: the key of w + c is (code of w, c). No string keys are built, so each input unit costs one
// probe. Single units have their own table (UnitCodes).
//
// The table is probed at random once per input unit, so its size is the cost: slots are 12 bytes
// (codes stay below 2^32, as a text has fewer units), the table fills to 70 %, and a large one sits
// on huge pages where the system offers them, since on 4 KiB pages nearly every probe would also miss
// the TLB. An empty slot is all zeros (no string extends code 0), so a fresh table is zeroed memory
// from the system, touched only where probes land.
class CodeTable {
public:
    explicit CodeTable(qsizetype expectedEntries)
    {
        size_t capacity = 1024;
        while (capacity * 7 < size_t(expectedEntries) * 10)
            capacity *= 2;
        allocate(capacity);
    }

    // The code of w + unit, or 0 for a new string; a new string is claimed at once, so the caller
    // must store a code into the returned reference before the next call.
    quint32& codeFor(quint64 prefixCode, char16_t unit)
    {
        if ((m_used + 1) * 10 > m_capacity * 7)
            allocate(m_capacity * 2);
        Slot& slot = probe(quint32(prefixCode), unit);
        if (slot.prefix == 0) {
            slot.prefix = quint32(prefixCode);
            slot.unit = unit;
            ++m_used;
        }
        return slot.code;
    }

private:
    struct Slot {
        quint32 prefix; // 0: empty
        quint32 code;
        char16_t unit;
    };

    Slot& probe(quint32 prefix, char16_t unit)
    {
        const quint64 key = (quint64(prefix) << 16) | unit;
        size_t index = size_t((key * 0x9E3779B97F4A7C15ull) >> m_shift);
        while (m_slots[index].prefix != 0 && (m_slots[index].prefix != prefix || m_slots[index].unit != unit))
            index = (index + 1) & m_mask;
        return m_slots[index];
    }

    struct FreeSlots {
        void operator()(Slot* slots) const { std::free(slots); }
    };
    using Slots = std::unique_ptr<Slot[], FreeSlots>;

    static Slots zeroedSlots(size_t capacity)
    {
        const size_t bytes = capacity * sizeof(Slot);
        void* memory = std::calloc(capacity, sizeof(Slot));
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
        return Slots(static_cast<Slot*>(memory));
    }

    void allocate(size_t capacity)
    {
        Slots old = zeroedSlots(capacity);
        old.swap(m_slots);
        const size_t oldCapacity = m_capacity;
        m_capacity = capacity;
        m_mask = capacity - 1;
        m_shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1)
            --m_shift;
        for (size_t i = 0; i < oldCapacity; ++i) {
            const Slot& slot = old[i];
            if (slot.prefix != 0)
                probe(slot.prefix, slot.unit) = slot;
        }
    }

    Slots m_slots;
    size_t m_capacity = 0;
    size_t m_used = 0;
    size_t m_mask = 0;
    int m_shift = 64;
};

// Codes of single units, in pages of 256 made on first use: a text touches few pages (ASCII, a
// Latin supplement, punctuation), and a whole 64 K table per call costs more in page faults than
// a short text takes to code.
class UnitCodes {
public:
    quint64& operator[](char16_t unit)
    {
        std::unique_ptr<Page>& page = m_pages[unit >> 8];
        if (!page)
            page = std::make_unique<Page>();
        return (*page)[unit & 0xFF];
    }

private:
    using Page = std::array<quint64, 256>;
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

class Encoder {
public:
    Encoder(const char16_t* units, qsizetype count)
        : m_out(count / 3 + 8)
        , m_dictionary(expectedEntries(units, count))
    {
    }

    QString run(const char16_t* units, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i)
            take(units[i]);
        if (m_current != 0)
            emitCurrent();
        m_out.write(EndOfStream, m_width.bits);
        return m_out.finish();
    }

private:
    void take(char16_t unit)
    {
        quint64& single = m_singleCodes[unit];
        if (single == 0) {
            single = m_nextCode++;
            m_pending.set(unit);
        }
        const quint64 singleCode = single;
        if (m_current == 0) {
            startWith(unit, singleCode);
            return;
        }
        quint32& extended = m_dictionary.codeFor(m_current, unit);
        if (extended != 0) {
            m_current = extended;
            m_currentIsSingle = false;
            return;
        }
        extended = quint32(m_nextCode++);
        emitCurrent();
        startWith(unit, singleCode);
    }

    void startWith(char16_t unit, quint64 code)
    {
        m_current = code;
        m_currentIsSingle = true;
        m_currentUnit = unit;
    }

    // A unit's first appearance travels as a literal; from then on it goes by its code.
    void emitCurrent()
    {
        if (m_currentIsSingle && m_pending.test(m_currentUnit)) {
            if (m_currentUnit < 256) {
                m_out.write(LiteralByte, m_width.bits);
                m_out.write(m_currentUnit, 8);
            } else {
                m_out.write(LiteralWide, m_width.bits);
                m_out.write(m_currentUnit, 16);
            }
            m_width.step();
            m_pending.reset(m_currentUnit);
        } else {
            m_out.write(m_current, m_width.bits);
        }
        m_width.step();
    }

    BitWriter m_out;
    CodeTable m_dictionary;
    UnitCodes m_singleCodes; // 0 until the unit is first seen
    std::bitset<65536> m_pending;
    CodeWidth m_width{2, 2};
    quint64 m_nextCode = kFirstCode;
    quint64 m_current = 0; // code of the current string, 0 while it is empty
    bool m_currentIsSingle = false;
    char16_t m_currentUnit = 0;
};

// Reads from the most significant bit of each unit down. A unit outside the coded range fails the
// read only once a bit is actually taken from it, so anything after the end token is never looked
// at. Reading past the last unit fails too: a complete stream always ends with padding and the
// space, so such a read means the text was cut short, and a cut text must not pass for a whole one.
class BitReader {
public:
    BitReader(const char16_t* units, qsizetype count)
        : m_units(units)
        , m_count(count)
    {
    }

    quint64 read(int width)
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            if (nextBit() && i < 64)
                value |= quint64(1) << i;
        }
        return value;
    }

    bool exhausted() const { return m_index >= m_count; }
    bool failed() const { return m_failed; }

private:
    bool nextBit()
    {
        if (m_index >= m_count) {
            m_failed = true;
            return false;
        }
        const char16_t unit = m_units[m_index];
        if (unit < kUnitOffset || unit > kLastUnit)
            m_failed = true;
        const bool bit = ((unit - kUnitOffset) >> m_position) & 1;
        if (--m_position < 0) {
            m_position = kBitsPerUnit - 1;
            ++m_index;
        }
        return bit;
    }

    const char16_t* m_units;
    qsizetype m_count;
    qsizetype m_index = 0;
    int m_position = kBitsPerUnit - 1;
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
    Encoder encoder(units, text.size());
    return encoder.run(units, text.size());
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
