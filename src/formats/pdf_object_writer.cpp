/*
 * Builds a PDF file in memory, object by object. Callers reserve ids first, so objects can refer
 * to each other before they are written, then write each one as a plain body or a deflated stream.
 * Each write records the object's byte offset in a shared table, which `finish` turns into the
 * cross-reference table and trailer. It has to come last, since it throws if a reserved id has no
 * object and moves the buffer out to the caller.
 */
#include "formats/pdf_object_writer.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace lumora {

namespace {

// Speed over the last few per cent of size: a page's text stream deflates to about a fifth at level 1
// already, and level 6 costs three times the time for a few per cent less.
constexpr int DEFLATE_LEVEL = 1;

} // namespace

// One deflate state reused for every stream of the file: setting one up costs more than deflating a
// page's text.
struct PdfObjectWriter::Deflater {
    z_stream stream{};
    bool ready = false;

    // A failed init leaves `ready` false; nothing is thrown until the first `deflate`.
    Deflater() { ready = deflateInit(&stream, DEFLATE_LEVEL) == Z_OK; }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

PdfObjectWriter::PdfObjectWriter()
    : m_offsets(1, 0)
    , m_deflater(std::make_unique<Deflater>())
{
    // The second line's bytes above 127 tell transfer programs that the file is binary.
    m_out.reserve(1 << 16);
    m_out.append("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

// Defined here because destroying `m_deflater` needs the complete `Deflater`.
PdfObjectWriter::~PdfObjectWriter() = default;

// Slot 0 is taken by the constructor, so the first id is 1. An offset of 0 means "not written
// yet": the header occupies byte 0, so no object can start there.
int PdfObjectWriter::reserve()
{
    m_offsets.push_back(0);
    return int(m_offsets.size()) - 1;
}

void PdfObjectWriter::beginObject(int id)
{
    m_offsets.at(std::size_t(id)) = m_out.size();
    appendPdfInteger(m_out, id);
    m_out.append(" 0 obj\n");
}

void PdfObjectWriter::writeObject(int id, QByteArrayView body)
{
    beginObject(id);
    m_out.append(body);
    m_out.append("\nendobj\n");
}

// The result lives in `m_deflated` and is overwritten by the next call.
const QByteArray& PdfObjectWriter::deflate(QByteArrayView data)
{
    if (!m_deflater->ready || deflateReset(&m_deflater->stream) != Z_OK)
        throw std::runtime_error("zlib could not start deflating");
    z_stream& z = m_deflater->stream;
    // With room for the worst case, a single `Z_FINISH` call can take the whole input.
    m_deflated.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(m_deflated.data());
    z.avail_out = uInt(m_deflated.size());
    if (::deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("zlib could not deflate a stream");
    m_deflated.resize(qsizetype(z.total_out));
    return m_deflated;
}

void PdfObjectWriter::writeStream(int id, QByteArrayView dictionary, QByteArrayView data)
{
    // Packed before the object is opened: `/Length` precedes the data, and a throw leaves no
    // half-written object.
    const QByteArray& packed = deflate(data);
    beginObject(id);
    m_out.append("<<");
    m_out.append(dictionary);
    m_out.append(" /Filter /FlateDecode /Length ");
    appendPdfInteger(m_out, packed.size());
    m_out.append(">>\nstream\n");
    m_out.append(packed);
    m_out.append("\nendstream\nendobj\n");
}

QByteArray PdfObjectWriter::finish(int catalog, int info)
{
    const qsizetype xref = m_out.size();
    m_out.append("xref\n0 ");
    appendPdfInteger(m_out, qsizetype(m_offsets.size()));
    m_out.append("\n0000000000 65535 f \n");
    char entry[24];
    for (std::size_t id = 1; id < m_offsets.size(); ++id) {
        if (m_offsets[id] == 0)
            throw std::logic_error("a reserved PDF object was never written");
        // Each entry must be exactly 20 bytes, as readers find entry n by multiplication: 10 + 1 +
        // 5 + 1 + 1 + 2.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(m_offsets[id]));
        m_out.append(entry, 20);
    }
    m_out.append("trailer\n<< /Size ");
    appendPdfInteger(m_out, qsizetype(m_offsets.size()));
    m_out.append(" /Root ");
    appendPdfReference(m_out, catalog);
    m_out.append(" /Info ");
    appendPdfReference(m_out, info);
    m_out.append(" >>\nstartxref\n");
    appendPdfInteger(m_out, xref);
    m_out.append("\n%%EOF\n");
    return std::move(m_out);
}

void appendPdfInteger(QByteArray& out, long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

void appendPdfNumber(QByteArray& out, double value)
{
    // Rounds to three decimals: 7.2 gives 7200, printed "7.200" and trimmed to "7.2"; 12.0 gives
    // 12000 and prints "12".
    const long long thousandths = std::llround(value * 1000);
    if (thousandths % 1000 == 0) {
        appendPdfInteger(out, thousandths / 1000);
        return;
    }
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, double(thousandths) / 1000, std::chars_format::fixed, 3).ptr;
    // Stops before the point, since whole numbers have already returned.
    while (end[-1] == '0')
        --end;
    out.append(digits, end - digits);
}

void appendPdfReference(QByteArray& out, int id)
{
    appendPdfInteger(out, id);
    out.append(" 0 R");
}

} // namespace lumora
