// lumora-cli: headless inspection and conversion of the program's files, for scripts and support.
#include "editor/document.h"
#include "editor/page_layout_preference.h"
#include "formats/fdx_reader.h"
#include "formats/fdx_writer.h"
#include "formats/fountain_import.h"
#include "formats/fountain_writer.h"
#include "formats/pdf_export.h"
#include "shell/cli_account.h"
#include "shell/cli_backup.h"
#include "shell/cli_inspect.h"
#include "shell/cli_screenplay.h"
#include "shell/cli_search.h"
#include "shell/cli_sync.h"
#include "storage/text_compressor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>
#include <QFile>
#include <QTextStream>

#include <map>

namespace {

// One buffered stream shared by the commands, made on first use. Being static, it is destroyed,
// and so flushed, when the program exits normally; until then output may still sit in its buffer.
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
    // Both branches are negated, so a true condition means the open failed. The name - selects
    // standard input; a file really named - needs a path such as ./-.
    if (path == QLatin1String("-") ? !f.open(stdin, QIODevice::ReadOnly) : !f.open(QIODevice::ReadOnly)) {
        err() << "lumora-cli: cannot read " << path << ": " << f.errorString() << "\n";
        return false;
    }
    bytes = f.readAll();
    return true;
}

// Counts blocks by kind and prints the total, then one line for each kind found, sorted by name.
// Two outline blocks and one page break give the lines (outline) 2 and (page break) 1. An
// unreadable file gives status 1.
int checkDocument(const QString& path)
{
    const std::optional<lumora::CliScreenplay> screenplay = lumora::readCliScreenplay(path, err());
    if (!screenplay)
        return 1;
    const lumora::DocumentParseResult parsed = lumora::parseDocument(screenplay->content);
    std::map<QString, int> counts;
    for (const lumora::Block& b : parsed.document->blocks) {
        // The brackets keep the other kinds apart from a script type of the same name. A kind
        // added to the enum needs a case here, or it would be in the total but on no line.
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

// Status 2 means the file could not be read and 1 that it did not decompress, so a calling script
// can tell them apart.
int code(const QString& path, bool compress)
{
    QByteArray bytes;
    if (!readFile(path, bytes))
        return 2;
    const QString text = QString::fromUtf8(bytes);
    const QString result = compress ? lumora::TextCompressor::compress(text) : lumora::TextCompressor::decompress(text);
    // An empty result from text that was not empty is taken as a failed decompression; empty input
    // is let through.
    if (!compress && result.isEmpty() && !text.isEmpty()) {
        err() << "lumora-cli: " << path << " is not compressed text\n";
        return 1;
    }
    // No newline is added: the output is the exact text, fit to be fed to the opposite command.
    out() << result;
    return 0;
}

// The stored document text of a screenplay file, for the commands that need no title page.
std::optional<QString> readScreenplay(const QString& path)
{
    const std::optional<lumora::CliScreenplay> screenplay = lumora::readCliScreenplay(path, err());
    return screenplay ? std::optional<QString>(screenplay->content) : std::nullopt;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    // The steps stop at the first failure, and only commit() replaces the target, so an existing
    // file survives a failed write.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        err() << "lumora-cli: cannot write " << path << ": " << f.errorString() << "\n";
        return false;
    }
    return true;
}

// The title page travels with the script: written into .fountain, .fdx and .json, printed in .pdf.
int convert(const QString& in, const QString& out, const lumora::PageLayoutOptions& pageLayout)
{
    // The parameters in and out are paths here. out hides the stream function of that name, so
    // this function reports through err() alone.
    const std::optional<lumora::CliScreenplay> screenplay = lumora::readCliScreenplay(in, err());
    if (!screenplay)
        return 1;
    // Only the part after the last dot decides the format, in upper or lower case: Draft.v2.FDX
    // gives fdx. A name without a dot gives an empty suffix and is refused below.
    const QString suffix = QFileInfo(out).suffix().toLower();
    const lumora::DocumentParseResult parsed = lumora::parseDocument(screenplay->content);
    // Checked before the branches use parsed.document. It also covers json, which is written from
    // the screenplay itself, so a document that does not parse is not copied through.
    if (!parsed.ok()) {
        err() << "lumora-cli: " << parsed.error << "\n";
        return 1;
    }
    const std::optional<lumora::TitlePageFields>& titlePage = screenplay->titlePage;
    // PDF stands apart because it is laid out and written by PdfExport, not returned as text. A
    // missing title page becomes a null pointer, and this is the one branch that uses pageLayout.
    if (suffix == QLatin1String("pdf")) {
        const lumora::PdfLayout layout = lumora::PdfExport::layout(*parsed.document, titlePage ? &*titlePage : nullptr, pageLayout);
        const lumora::ExportResult r = lumora::PdfExport::writeFile(layout, out);
        if (!r.success)
            err() << "lumora-cli: " << r.error << "\n";
        return r.success ? 0 : 1;
    }
    QString text;
    if (suffix == QLatin1String("fountain"))
        text = lumora::writeFountain(*parsed.document, titlePage);
    else if (suffix == QLatin1String("fdx"))
        text = lumora::writeFdx(*parsed.document, titlePage);
    else if (suffix == QLatin1String("json"))
        text = lumora::cliScreenplayJson(*screenplay);
    else {
        err() << "lumora-cli: cannot write ." << suffix << " files (fountain, fdx, pdf or json)\n";
        return 64;
    }
    return writeBytes(out, text.toUtf8()) ? 0 : 1;
}

// The default argument belongs to this declaration; repeating it at the definition below would not
// compile.
int usage(QTextStream& to = err());

// convert IN OUT [--layout lumora|industry] [--paper letter|a4]
int convertCommand(const QStringList& args)
{
    lumora::PageLayoutOptions pageLayout;
    // The first two arguments are the paths; the rest are read in pairs. For a.fdx b.pdf --paper
    // a4, i is 2, the flag is --paper and its value a4, and the loop ends at 4. A repeated flag
    // overrides the earlier one.
    for (qsizetype i = 2; i < args.size(); i += 2) {
        const QString& flag = args[i];
        // A flag at the very end has no partner and gets an empty value instead of a read past the
        // list.
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        // Stays false for an unknown flag, so the one test below rejects bad flags and bad values
        // alike.
        bool ok = false;
        if (flag == QLatin1String("--layout")) {
            pageLayout.style = lumora::PageLayoutPreference::styleFromName(value, &ok);
        } else if (flag == QLatin1String("--paper")) {
            ok = value == QLatin1String("letter") || value == QLatin1String("a4");
            pageLayout.paper = value == QLatin1String("a4") ? lumora::PaperSize::A4 : lumora::PaperSize::Letter;
        }
        if (!ok) {
            err() << "lumora-cli: convert takes --layout lumora|industry and --paper letter|a4\n";
            return 64;
        }
    }
    return convert(args[0], args[1], pageLayout);
}

// Returns the bad-usage status even when the text was asked for; main ignores it for --help and
// returns 0.
int usage(QTextStream& to)
{
    to << "usage: lumora-cli check-document FILE    read a screenplay document (JSON) and count its elements\n"
             "       lumora-cli convert IN OUT         convert a screenplay with its title page between .fountain, .fdx and\n"
             "                                         .json (a stored document, or {\"document\": ..., \"titlePage\": ...});\n"
             "                                         OUT may also be .pdf, printed in the --layout lumora\n"
             "                                         (default) or industry, on --paper letter (default) or a4\n"
             "       lumora-cli compress FILE          compress a text file (- for standard input)\n"
             "       lumora-cli decompress FILE        decompress what compress wrote\n"
             "       lumora-cli inspect FILE [--script-id ID]\n"
             "                                         print the scenes, outline entries, characters and locations\n"
             "                                         derived from a screenplay, with their ids and colours, as JSON\n"
             "       lumora-cli stats FILE [--script-id ID]\n"
             "                                         print the statistics of a screenplay (pages, words, runtime,\n"
             "                                         scenes, characters, locations) as JSON\n"
             "       lumora-cli backup export [FILE]   write a backup of every project (default: the stamped name here)\n"
             "       lumora-cli backup import FILE [--replace]\n"
             "                                         merge a backup into the work, or replace the work with it\n"
             "       lumora-cli backup stats           print the counts a backup would hold, as JSON\n"
             "       lumora-cli search TEXT [--limit N]\n"
             "                                         search every script and comment of this data folder's user\n"
             "                                         (at most N results, default 30), printed as JSON\n"
             "       lumora-cli account signin EMAIL   sign in (the password is read from standard input)\n"
             "       lumora-cli account status         print the current user as JSON, signed in or guest\n"
             "       lumora-cli account signout        end the session\n"
             "       lumora-cli sync                   one full sync for the signed-in user, the outcome as JSON\n"
             "       lumora-cli sync status            the sync queue: pending and failed items\n"
             "       lumora-cli --version | --help\n";
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    // No command needs a GUI application, printing included: starting one costs more than writing a PDF.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.9"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        out() << "lumora-cli 1.0.9\n";
        return 0;
    }
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        usage(out());
        return 0;
    }
    // Commands with argument rules of their own come first and get the list without their name, so
    // each checks the rest itself.
    if (!args.isEmpty() && args[0] == QLatin1String("account")) {
        QTextStream in(stdin);
        return lumora::runAccountCommand(args.mid(1), in, out(), err());
    }
    if (!args.isEmpty() && args[0] == QLatin1String("sync"))
        return lumora::runSyncCommand(args.mid(1), out(), err());
    if (!args.isEmpty() && args[0] == QLatin1String("backup"))
        return lumora::runBackupCommand(args.mid(1), out(), err());
    if (!args.isEmpty() && args[0] == QLatin1String("search"))
        return lumora::runSearchCommand(args.mid(1), out(), err());
    if (!args.isEmpty() && args[0] == QLatin1String("inspect"))
        return lumora::runInspectCommand(args.mid(1), readScreenplay, out(), err());
    if (!args.isEmpty() && args[0] == QLatin1String("stats"))
        return lumora::runStatsCommand(args.mid(1), readScreenplay, out(), err());
    // convertCommand reads its first two arguments without a check, so both paths must be there.
    // With one path, convert falls through to the usage text.
    if (args.size() >= 3 && args[0] == QLatin1String("convert"))
        return convertCommand(args.mid(1));
    // What is left takes exactly one file, so this test must come after the commands of other
    // lengths. It also makes args[1] valid below.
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
