#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

namespace lumora {

// The byte level of a PDF file: numbered objects in any order, streams deflated, and the cross-reference
// table and trailer at the end. Knows nothing of pages or fonts. Not thread-safe; one per file.
class PdfObjectWriter {
public:
    PdfObjectWriter();
    ~PdfObjectWriter();
    PdfObjectWriter(const PdfObjectWriter&) = delete;
    PdfObjectWriter& operator=(const PdfObjectWriter&) = delete;

    // A new object number, for references written before the object itself.
    int reserve();
    // `body` is the object's value, a dictionary or an array, written as given.
    void writeObject(int id, QByteArrayView body);
    // A stream object: `dictionary` holds the entries besides /Length and /Filter, without "<<" ">>".
    void writeStream(int id, QByteArrayView dictionary, QByteArrayView data);
    // The whole file; the writer is spent afterwards. Every reserved object must have been written.
    QByteArray finish(int catalog, int info);

private:
    void beginObject(int id);
    const QByteArray& deflate(QByteArrayView data);

    QByteArray m_out;
    std::vector<qsizetype> m_offsets; // by object number; 0 for number 0 and objects not yet written
    QByteArray m_deflated;
    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
};

// PDF number syntax: at most three decimals, no exponent, no trailing zeros ("108", "595.28", "-0.5").
void appendPdfNumber(QByteArray& out, double value);
void appendPdfInteger(QByteArray& out, long long value);
// "n 0 R"
void appendPdfReference(QByteArray& out, int id);

} // namespace lumora
