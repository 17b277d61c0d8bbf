#pragma once

// Small document builders shared by the PDF layout and PDF file tests.
#include "editor/document.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace lumora::pdf_test {

inline Block element(const QString& type, const QString& text, int format = 0)
{
    Block block = Block::makeElement(type, QString());
    block.children.push_back(InlineNode::makeText(text, format));
    return block;
}

inline Document script(const std::vector<Block>& blocks)
{
    Document document;
    document.blocks = blocks;
    return document;
}

// Runs a poppler tool and returns its standard output; fails the test when it does not run cleanly.
inline QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(30000);
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

struct PdfWord {
    QString text;
    double x = 0;
    double baseline = 0;
    double xMax = 0;
};

struct PdfPageWords {
    double width = 0;
    double height = 0;
    std::vector<PdfWord> words;
};

// How far a face's boxes reach above and below the baseline, in ems, as pdftotext reads them from the
// font descriptor. The script face's are the default.
struct EmBox {
    double ascent = 1.02;
    double descent = 0.3;
};

// `pdftotext -bbox`: a word's box spans the face's ascent above the baseline and its descent below, so
// the baseline lies one descent above the box's bottom.
inline std::vector<PdfPageWords> readWords(const QString& path, EmBox box = {})
{
    std::vector<PdfPageWords> pages;
    QXmlStreamReader xml(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        auto number = [&](const char* name) { return attributes.value(QLatin1String(name)).toDouble(); };
        if (xml.name() == QLatin1String("page")) {
            pages.push_back({number("width"), number("height"), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.empty()) {
            const double yMin = number("yMin");
            const double yMax = number("yMax");
            const double size = (yMax - yMin) / (box.ascent + box.descent);
            PdfWord word;
            word.x = number("xMin");
            word.xMax = number("xMax");
            word.baseline = yMax - box.descent * size;
            word.text = xml.readElementText();
            pages.back().words.push_back(word);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pages;
}

// pdftotext's plain text, page by page, without blank lines.
inline std::vector<QStringList> readText(const QString& path)
{
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    std::vector<QStringList> pages;
    for (const QString& page : text.split(QLatin1Char('\f'))) {
        QStringList lines = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
        pages.push_back(lines);
    }
    if (!pages.empty() && pages.back().isEmpty())
        pages.pop_back(); // after the last form feed
    return pages;
}

struct PdfFontRow {
    QString name;     // without the subset tag ("ABCDEF+")
    QString type;
    bool subset = false; // the name carries a subset tag
    bool embedded = false;
    bool toUnicode = false;
};

// `pdffonts`: name, type (one to four words), encoding, emb, sub, uni, object number and generation.
inline std::vector<PdfFontRow> readFonts(const QString& path)
{
    std::vector<PdfFontRow> fonts;
    const QStringList rows = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {path})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& row : rows.mid(2)) {
        const QStringList columns = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype n = columns.size();
        EXPECT_GE(n, 8) << row.toStdString();
        if (n < 8)
            continue;
        PdfFontRow font;
        font.name = columns[0];
        const bool tagged = font.name.size() > 7 && font.name.at(6) == QLatin1Char('+');
        if (tagged)
            font.name = font.name.mid(7);
        font.type = columns.mid(1, n - 7).join(QLatin1Char(' '));
        font.embedded = columns[n - 5] == QLatin1String("yes");
        font.subset = columns[n - 4] == QLatin1String("yes");
        EXPECT_EQ(tagged, font.subset) << row.toStdString();
        font.toUnicode = columns[n - 3] == QLatin1String("yes");
        fonts.push_back(font);
    }
    return fonts;
}

} // namespace lumora::pdf_test
