/*
 * Exports a short script that mixes Chinese and Latin text to a real PDF, then reads it back with
 * two command-line tools. pdffonts lists the faces the file carries and pdftotext gives the
 * characters that copy out of it. Both read the one file written at the start, so a failed write
 * ends the test before either runs.
 */
#include "formats/pdf_export.h"
#include "pdf_test_helpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumora::pdf_test {
namespace {

// Chinese in a script prints with the simplified-Chinese mono face beside JetBrains Mono, copies out
// as the same characters, and leaves the Latin words in JetBrains Mono.
TEST(PdfChinese, HanCharactersPrintFromTheChineseFaceAndLatinStaysInJetBrainsMono)
{
    if (!QFile::exists(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")))
        GTEST_FAIL() << "fonts-noto-cjk is part of the set-up (scripts/bootstrap.sh)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chinese.pdf"));
    // Format 1 asks for bold. The heading and the action each mix Han and Latin, one bold and one
    // regular, so the file needs four faces.
    const Document document = script({element("heading", "INT. 北京 - NIGHT", 1), element("action", "李雷走进房间。Hello."),
                                      element("character", "韩梅梅", 1), element("dialogue", "你好。")});
    const ExportResult result = PdfExport::writeFile(PdfExport::layout(document, nullptr), path);
    ASSERT_TRUE(result.success) << result.error.toStdString();

    const QString fonts = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {path}));
    EXPECT_TRUE(fonts.contains(QLatin1String("JetBrainsMono-Regular"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QLatin1String("JetBrainsMono-Bold"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QLatin1String("NotoSansMonoCJKsc-Regular"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QLatin1String("NotoSansMonoCJKsc-Bold"))) << fonts.toStdString();

    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}));
    for (const char* expected : {"INT. 北京 - NIGHT", "李雷走进房间。Hello.", "韩梅梅", "你好。"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in " << text.toStdString();
    // U+FFFD is what fromUtf8 puts in place of bytes it cannot decode.
    EXPECT_FALSE(text.contains(QChar(0xFFFD))) << text.toStdString();
}

} // namespace
} // namespace lumora::pdf_test
