#pragma once

#include "formats/pdf_layout.h"

#include <QByteArray>
#include <QString>

namespace lumora {

// Writes a PDF layout as a PDF file of its own making: text objects placed exactly where the layout
// says, in subsets of the compiled-in faces with maps back to the typed characters. Needs no
// QGuiApplication and keeps no state between calls, so it runs on any thread.
//
// A character the text's face lacks is drawn from the other family in the same style when that one
// has it (both advance about 600/1000 em, so the character grid holds); one that neither family has
// prints as the script face's replacement character (U+FFFD) and still copies out as itself.
class PdfDocumentWriter {
public:
    // The file's bytes; empty, with `error` saying why, when a face cannot be loaded or cut down.
    static QByteArray write(const PdfLayout& layout, QString& error);
};

} // namespace lumora
