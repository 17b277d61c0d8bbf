// lumora-cli: headless inspection and conversion of the program's files, for scripts and support.
#include "editor/document.h"
#include "storage/text_compressor.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <map>

namespace {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

bool readFile(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (path == QLatin1String("-") ? !f.open(stdin, QIODevice::ReadOnly) : !f.open(QIODevice::ReadOnly)) {
        err() << "lumora-cli: cannot read " << path << ": " << f.errorString() << "\n";
        return false;
    }
    bytes = f.readAll();
    return true;
}

int checkDocument(const QString& path)
{
    QByteArray bytes;
    if (!readFile(path, bytes))
        return 2;
    const lumora::DocumentParseResult parsed = lumora::parseDocument(bytes.toStdString());
    if (!parsed.ok()) {
        err() << "lumora-cli: " << path << " is not a readable screenplay document: " << parsed.error << "\n";
        return 1;
    }
    std::map<QString, int> counts;
    for (const lumora::Block& b : parsed.document->blocks) {
        switch (b.kind) {
        case lumora::Block::Kind::ScriptParagraph: ++counts[b.scriptType]; break;
        case lumora::Block::Kind::Outline: ++counts[QStringLiteral("(outline)")]; break;
        case lumora::Block::Kind::PageBreak: ++counts[QStringLiteral("(page break)")]; break;
        case lumora::Block::Kind::Paragraph: ++counts[QStringLiteral("(paragraph)")]; break;
        }
    }
    out() << path << ": " << parsed.document->blocks.size() << " blocks\n";
    for (const auto& [kind, n] : counts)
        out() << "  " << kind << " " << n << "\n";
    return 0;
}

int code(const QString& path, bool compress)
{
    QByteArray bytes;
    if (!readFile(path, bytes))
        return 2;
    const QString text = QString::fromUtf8(bytes);
    const QString result = compress ? lumora::TextCompressor::compress(text) : lumora::TextCompressor::decompress(text);
    if (!compress && result.isEmpty() && !text.isEmpty()) {
        err() << "lumora-cli: " << path << " is not compressed text\n";
        return 1;
    }
    out() << result;
    return 0;
}

int usage()
{
    err() << "usage: lumora-cli check-document FILE    read a screenplay document (JSON) and count its elements\n"
             "       lumora-cli compress FILE          compress a text file (- for standard input)\n"
             "       lumora-cli decompress FILE        decompress what compress wrote\n"
             "       lumora-cli --version\n";
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.9"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        out() << "lumora-cli 1.0.9\n";
        return 0;
    }
    if (args.size() != 2)
        return usage();
    if (args[0] == QLatin1String("check-document"))
        return checkDocument(args[1]);
    if (args[0] == QLatin1String("compress"))
        return code(args[1], true);
    if (args[0] == QLatin1String("decompress"))
        return code(args[1], false);
    return usage();
}
