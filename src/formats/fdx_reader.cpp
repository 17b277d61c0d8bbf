#include "formats/fdx_reader.h"

#include "common/log.h"
#include "formats/fdx_title_page.h"
#include "formats/import_file.h"

#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <exception>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lumora {

namespace {

const QString LOG_TAG = QStringLiteral("ScriptImport");

// ---------------------------------------------------------------------------------------------
// One pass over the XML

// A stretch of the collected character data, with the format bits of its Text element's Style.
struct CharRange {
    qsizetype begin = 0;
    qsizetype end = 0;
    int format = 0;
};

struct ParagraphRecord {
    std::optional<QString> type;
    bool centered = false;
    bool dual = false; // a cue after the first inside a DualDialogue group: the right-hand speech
    CharRange own;            // every character inside the paragraph, for one without Text elements
    std::size_t textBegin = 0; // the Text elements started inside it: texts[textBegin, textEnd)
    std::size_t textEnd = 0;
};



// What the pass found. Only the inside of the first Content element is kept: its character data in
// one text, and the Text elements and paragraphs in the order of their start tags. A Text element's
// text content is then one range of that text, and the Text elements inside a paragraph are one run
// of the list, however they nest.
struct Scan {
    QString xmlError;
    bool xmlFailed = false;
    bool finalDraft = false;
    bool content = false;
    QString chars;
    std::vector<CharRange> texts;
    std::vector<ParagraphRecord> paragraphs;
    std::vector<FdxTitleParagraph> titlePage;
};

// "Bold+Italic+Underline": the format bits the editor knows; other styles (AllCaps, Strikeout) are
// not kept.
int formatOfStyle(QStringView style)
{
    int format = 0;
    for (QStringView part : style.split(QLatin1Char('+'))) {
        if (part == QLatin1StringView("Bold"))
            format |= FormatBold;
        else if (part == QLatin1StringView("Italic"))
            format |= FormatItalic;
        else if (part == QLatin1StringView("Underline"))
            format |= FormatUnderline;
    }
    return format;
}

class FdxScanner {
public:
    explicit FdxScanner(const QString& text) : m_reader(text) {}
    // The bytes as they are in the file, so that the reader honours the declared encoding and a
    // byte-order mark.
    explicit FdxScanner(const QByteArray& bytes) : m_reader(bytes) {}

    Scan run()
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD: refuseEntities(); break;
            case QXmlStreamReader::StartElement: start(); break;
            case QXmlStreamReader::EndElement: end(); break;
            case QXmlStreamReader::Characters: characters(); break;
            default: break;
            }
        }
        if (m_reader.hasError()) {
            m_scan.xmlFailed = true;
            m_scan.xmlError = m_reader.errorString();
        }
        return std::move(m_scan);
    }

private:
    enum class ContentState { Before, Inside, After };

    // QXmlStreamReader expands the entities a DTD declares by itself (the "billion laughs" included,
    // up to its own limit). Screenplays never declare any, so a document that does is refused whole.
    void refuseEntities()
    {
        if (!m_reader.entityDeclarations().isEmpty() || m_reader.text().contains(QLatin1StringView("<!ENTITY")))
            m_reader.raiseError(QStringLiteral("Entity declarations are not allowed"));
    }

    void characters()
    {
        if (m_state == ContentState::Inside && m_noteDepth == 0) {
            m_scan.chars += m_reader.text();
        } else if (m_titleParagraph && m_titleSkipDepth == 0) {
            if (m_titleField == TitleField::Type)
                m_scan.titlePage.back().type += m_reader.text();
            else if (m_titleField == TitleField::Text)
                m_scan.titlePage.back().text += m_reader.text();
        }
    }

    // The title page sits beside the script's Content and holds a Content of its own, which is not
    // the script's. Its header and footer are page furniture.
    void startInTitlePage(QStringView name)
    {
        if (m_titleSkipDepth > 0 || name == QLatin1StringView("HeaderAndFooter")) {
            ++m_titleSkipDepth;
            return;
        }
        if (name == QLatin1StringView("Paragraph")) {
            const QXmlStreamAttributes attributes = m_reader.attributes();
            m_scan.titlePage.push_back({{}, attributes.value(QLatin1StringView("Alignment")).toString(), {}});
            m_titleParagraph = true;
        } else if (m_titleParagraph && name == QLatin1StringView("Type")) {
            m_titleField = TitleField::Type;
        } else if (m_titleParagraph && name == QLatin1StringView("Text")) {
            m_titleField = TitleField::Text;
        }
    }

    void endInTitlePage(QStringView name)
    {
        if (m_titleSkipDepth > 0) {
            --m_titleSkipDepth;
        } else if (name == QLatin1StringView("Paragraph")) {
            m_titleParagraph = false;
        } else if (name == QLatin1StringView("Type") || name == QLatin1StringView("Text")) {
            m_titleField = TitleField::None;
        }
    }

    void start()
    {
        if (++m_depth > FDX_MAX_ELEMENT_DEPTH) {
            m_reader.raiseError(QStringLiteral("Elements are nested more than %1 levels deep").arg(FDX_MAX_ELEMENT_DEPTH));
            return;
        }
        const QStringView name = m_reader.qualifiedName();
        if (m_titleDepth > 0 && m_state != ContentState::Inside) {
            startInTitlePage(name);
            return;
        }
        if (name == QLatin1StringView("FinalDraft")) {
            m_scan.finalDraft = true;
        } else if (name == QLatin1StringView("TitlePage") && m_state != ContentState::Inside) {
            m_titleDepth = m_depth;
            return;
        } else if (name == QLatin1StringView("Content")) {
            m_scan.content = true;
            if (m_state == ContentState::Before) {
                m_state = ContentState::Inside;
                m_contentDepth = m_depth;
                return;
            }
        }
        if (m_state != ContentState::Inside)
            return;
        // A script note's own paragraphs hang inside the paragraph it annotates; notes are not
        // imported, so neither is their text.
        if (name == QLatin1StringView("ScriptNote"))
            ++m_noteDepth;
        if (m_noteDepth > 0)
            return;
        if (name == QLatin1StringView("DualDialogue") && m_dualDepth == 0) {
            m_dualDepth = m_depth;
            m_dualCues = 0;
        } else if (name == QLatin1StringView("Paragraph")) {
            ParagraphRecord paragraph;
            const QXmlStreamAttributes attributes = m_reader.attributes();
            if (attributes.hasAttribute(QLatin1StringView("Type")))
                paragraph.type = attributes.value(QLatin1StringView("Type")).toString();
            if (m_dualDepth > 0 && paragraph.type == QLatin1StringView("Character"))
                paragraph.dual = m_dualCues++ > 0;
            paragraph.centered = attributes.value(QLatin1StringView("Alignment")) == QLatin1StringView("Center");
            paragraph.own.begin = m_scan.chars.size();
            paragraph.textBegin = m_scan.texts.size();
            m_openParagraphs.push_back(m_scan.paragraphs.size());
            m_scan.paragraphs.push_back(std::move(paragraph));
        } else if (name == QLatin1StringView("Text")) {
            m_openTexts.push_back(m_scan.texts.size());
            const int format = formatOfStyle(m_reader.attributes().value(QLatin1StringView("Style")));
            m_scan.texts.push_back({m_scan.chars.size(), m_scan.chars.size(), format});
        }
    }

    // The reader has already matched end tags to start tags, so the innermost open paragraph or Text
    // element is the one that ends.
    void end()
    {
        if (m_titleDepth > 0 && m_state != ContentState::Inside) {
            if (m_depth == m_titleDepth)
                m_titleDepth = 0;
            else
                endInTitlePage(m_reader.qualifiedName());
        } else if (m_state == ContentState::Inside) {
            const QStringView name = m_reader.qualifiedName();
            if (m_depth == m_contentDepth) {
                m_state = ContentState::After;
            } else if (m_depth == m_dualDepth) {
                m_dualDepth = 0;
            } else if (m_noteDepth > 0) {
                if (name == QLatin1StringView("ScriptNote"))
                    --m_noteDepth;
            } else if (name == QLatin1StringView("Paragraph") && !m_openParagraphs.empty()) {
                ParagraphRecord& paragraph = m_scan.paragraphs[m_openParagraphs.back()];
                m_openParagraphs.pop_back();
                paragraph.own.end = m_scan.chars.size();
                paragraph.textEnd = m_scan.texts.size();
            } else if (name == QLatin1StringView("Text") && !m_openTexts.empty()) {
                m_scan.texts[m_openTexts.back()].end = m_scan.chars.size();
                m_openTexts.pop_back();
            }
        }
        --m_depth;
    }

    QXmlStreamReader m_reader;
    Scan m_scan;
    ContentState m_state = ContentState::Before;
    int m_depth = 0;
    int m_contentDepth = 0;
    int m_noteDepth = 0; // open ScriptNote elements inside the first Content
    int m_dualDepth = 0; // depth of the open DualDialogue group, 0 outside one
    int m_dualCues = 0;  // cues seen in it so far
    enum class TitleField { None, Type, Text };
    int m_titleDepth = 0;     // depth of the open TitlePage element, 0 outside it
    int m_titleSkipDepth = 0; // open elements inside its header and footer
    bool m_titleParagraph = false;
    TitleField m_titleField = TitleField::None;
    std::vector<std::size_t> m_openParagraphs;
    std::vector<std::size_t> m_openTexts;
};

// ---------------------------------------------------------------------------------------------
// Paragraph texts

struct CutText {
    std::vector<InlineNode> runs;
    qsizetype length = 0; // in UTF-16 units, a line break counting one
    bool truncated = false;
};

// Appends a stretch of text as runs of one format, a line feed becoming a line break.
void appendRuns(std::vector<InlineNode>& runs, QStringView text, int format)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const QStringView piece = text.mid(start, (end < 0 ? text.size() : end) - start);
        if (!piece.isEmpty())
            runs.push_back(InlineNode::makeText(piece.toString(), format));
        if (end < 0)
            return;
        runs.push_back(InlineNode::makeLineBreak());
        start = end + 1;
    }
}

// White space at the end of the last runs, line breaks included, goes.
void trimEnd(std::vector<InlineNode>& runs)
{
    while (!runs.empty()) {
        InlineNode& last = runs.back();
        if (last.kind == InlineNode::Kind::Text) {
            while (!last.text.isEmpty() && last.text.back().isSpace())
                last.text.chop(1);
            if (!last.text.isEmpty())
                return;
        }
        runs.pop_back();
    }
}

// Joins ranges of the character data exactly as written, trims and cuts to FDX_MAX_PARAGRAPH_LENGTH,
// without building the whole joined text: nested paragraphs share their Text elements, and a hostile
// file could otherwise make every level copy everything below it. Work per paragraph is bounded by
// the number of its Text elements plus the length kept.
class TextCutter {
public:
    // Throws std::length_error for character data past 4 Gi units, far beyond any file we read.
    explicit TextCutter(const QString& chars) : m_chars(chars)
    {
        const qsizetype n = chars.size();
        if (n >= qsizetype(std::numeric_limits<quint32>::max()))
            throw std::length_error("character data too long");
        m_nextNonSpace.resize(std::size_t(n) + 1);
        m_nextNonSpace[std::size_t(n)] = quint32(n);
        for (qsizetype i = n - 1; i >= 0; --i)
            m_nextNonSpace[std::size_t(i)] = chars[i].isSpace() ? m_nextNonSpace[std::size_t(i + 1)] : quint32(i);
    }

    CutText cut(std::span<const CharRange> ranges) const
    {
        CutText out;
        for (const CharRange& range : ranges) {
            qsizetype at = out.length == 0 ? nextNonSpace(range.begin) : range.begin;
            if (at >= range.end)
                continue;
            const qsizetype take = std::min(FDX_MAX_PARAGRAPH_LENGTH - out.length, range.end - at);
            appendRuns(out.runs, QStringView(m_chars).mid(at, take), range.format);
            out.length += take;
            at += take;
            if (at < range.end && nextNonSpace(at) < range.end) {
                out.truncated = true;
                break;
            }
        }
        // A cut through a surrogate pair would leave half a character; the whole character goes instead.
        // The text is trimmed before it is cut: spaces just before the limit stay.
        if (out.truncated && !out.runs.empty() && out.runs.back().kind == InlineNode::Kind::Text
            && out.runs.back().text.back().isHighSurrogate())
            out.runs.back().text.chop(1);
        if (!out.truncated)
            trimEnd(out.runs);
        normalizeRuns(out.runs);
        return out;
    }

private:
    qsizetype nextNonSpace(qsizetype at) const { return m_nextNonSpace[std::size_t(at)]; }

    const QString& m_chars;
    std::vector<quint32> m_nextNonSpace; // index of the first non-space character at or after each position
};

struct ExtractedParagraph {
    QString elementType;
    std::vector<InlineNode> runs;
    bool centered = false;
    bool dual = false;
};

std::optional<ExtractedParagraph> extractParagraph(const Scan& scan, const TextCutter& cutter,
                                                   const ParagraphRecord& paragraph)
{
    if (!paragraph.type)
        return std::nullopt; // also the untyped paragraph grouping dual dialogue
    const QString& type = *paragraph.type;
    bool known = false;
    ExtractedParagraph extracted{elementTypeForFdx(type, &known), {}, paragraph.centered, paragraph.dual};
    if (!known)
        log::warn(LOG_TAG, QStringLiteral("Unknown paragraph type: %1, treating as Action").arg(type));
    const std::span<const CharRange> texts(scan.texts.data() + paragraph.textBegin,
                                           paragraph.textEnd - paragraph.textBegin);
    CutText cut = !texts.empty() ? cutter.cut(texts) : cutter.cut(std::span(&paragraph.own, 1));
    if (cut.runs.empty())
        return std::nullopt;
    if (cut.truncated) {
        log::warn(LOG_TAG, QStringLiteral("Paragraph text exceeds %1 characters, truncating. Type: %2")
                               .arg(FDX_MAX_PARAGRAPH_LENGTH)
                               .arg(type));
    }
    extracted.runs = std::move(cut.runs);
    return extracted;
}

std::vector<ExtractedParagraph> extractParagraphs(const Scan& scan)
{
    const TextCutter cutter(scan.chars);
    std::vector<ExtractedParagraph> extracted;
    for (const ParagraphRecord& paragraph : scan.paragraphs) {
        try {
            if (std::optional<ExtractedParagraph> one = extractParagraph(scan, cutter, paragraph))
                extracted.push_back(std::move(*one));
        } catch (const std::exception& error) {
            log::warn(LOG_TAG, QStringLiteral("Error parsing paragraph, skipping: ") + QString::fromUtf8(error.what()));
        }
    }
    return extracted;
}

FdxReadResult failure(FdxErrorKind kind, const QString& message, const QString& code = {})
{
    FdxReadResult result;
    result.errorKind = kind;
    result.errorCode = code;
    result.error = message;
    return result;
}

// The structure checks, in order; empty when the scan may be extracted.
std::optional<FdxReadResult> structureError(const Scan& scan)
{
    if (scan.xmlFailed) {
        const QString message = scan.xmlError.isEmpty() ? QStringLiteral("Unknown XML parsing error") : scan.xmlError;
        return failure(FdxErrorKind::Parse, QStringLiteral("XML parsing error: ") + message, FDX_XML_PARSE_ERROR);
    }
    if (!scan.finalDraft)
        return failure(FdxErrorKind::Validation, QStringLiteral("Invalid FDX file: Missing FinalDraft root element"));
    if (!scan.content)
        return failure(FdxErrorKind::Validation, QStringLiteral("Invalid FDX file: Missing Content section"));
    if (scan.paragraphs.empty()) {
        return failure(FdxErrorKind::Validation,
                       QStringLiteral("Invalid FDX file: No Paragraph elements found in Content section"));
    }
    return std::nullopt;
}

} // namespace

QString elementTypeForFdx(const QString& fdxType, bool* known)
{
    static const std::pair<QLatin1StringView, QLatin1StringView> TYPES[] = {
        {QLatin1StringView("Scene Heading"), QLatin1StringView("heading")},
        {QLatin1StringView("Shot"), QLatin1StringView("heading")},
        {QLatin1StringView("Action"), QLatin1StringView("action")},
        {QLatin1StringView("General"), QLatin1StringView("action")},
        {QLatin1StringView("Cast List"), QLatin1StringView("action")},
        {QLatin1StringView("Character"), QLatin1StringView("character")},
        {QLatin1StringView("Dialogue"), QLatin1StringView("dialogue")},
        {QLatin1StringView("Parenthetical"), QLatin1StringView("parenthetical")},
        {QLatin1StringView("Transition"), QLatin1StringView("transition")},
        {QLatin1StringView("New Act"), QLatin1StringView("subheading")},
        {QLatin1StringView("End Act"), QLatin1StringView("subheading")},
        {QLatin1StringView("Teaser"), QLatin1StringView("subheading")},
        {QLatin1StringView("Montage"), QLatin1StringView("subheading")},
    };
    for (const auto& [type, element] : TYPES) {
        if (fdxType == type) {
            if (known)
                *known = true;
            return element;
        }
    }
    if (known)
        *known = false;
    return QStringLiteral("action");
}

QString checkFdxFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.size() > MAX_IMPORT_FILE_SIZE)
        return importFileTooLargeMessage(info.size());
    if (!hasFileExtension(info.fileName(), QLatin1StringView(".fdx")))
        return QStringLiteral("Invalid file extension. Please select a .fdx file.");
    if (info.exists() && !info.isFile())
        return QStringLiteral("File validation failed");
    return {};
}

namespace {

template <typename Input>
FdxReadResult readFdx(const Input& input)
{
    Scan scan;
    try {
        scan = FdxScanner(input).run();
    } catch (const std::exception&) {
        return failure(FdxErrorKind::Validation, QStringLiteral("XML validation failed"));
    }
    if (std::optional<FdxReadResult> error = structureError(scan))
        return std::move(*error);

    std::vector<ExtractedParagraph> paragraphs;
    try {
        paragraphs = extractParagraphs(scan);
    } catch (const std::exception&) {
        return failure(FdxErrorKind::Parse, QStringLiteral("Failed to parse FDX file"));
    }
    if (paragraphs.empty())
        return failure(FdxErrorKind::Parse, QStringLiteral("No valid content found in FDX file"), FDX_NO_CONTENT);

    FdxReadResult result;
    try {
        Document document;
        document.blocks.reserve(paragraphs.size());
        for (ExtractedParagraph& paragraph : paragraphs) {
            Block block = Block::makeElement(paragraph.elementType);
            block.children = std::move(paragraph.runs);
            if (paragraph.centered)
                block.format = QStringLiteral("center");
            block.dualDialogue = paragraph.dual;
            document.blocks.push_back(std::move(block));
        }
        result.document = std::move(document);
        result.titlePage = readFdxTitlePage(scan.titlePage);
    } catch (const std::exception&) {
        return failure(FdxErrorKind::Parse, QStringLiteral("Failed to parse FDX file"));
    }
    return result;
}

} // namespace

FdxReadResult readFdxText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return failure(FdxErrorKind::Validation, QStringLiteral("Empty file content"));
    return readFdx(text);
}

FdxReadResult readFdxBytes(const QByteArray& bytes)
{
    const QByteArray utf8Bom("\xef\xbb\xbf");
    if ((bytes.startsWith(utf8Bom) ? bytes.mid(3) : bytes).trimmed().isEmpty())
        return failure(FdxErrorKind::Validation, QStringLiteral("Empty file content"));
    FdxReadResult result = readFdx(bytes);
    // Files that say nothing of their encoding and are not UTF-8 (old Latin-1 exports) are read the
    // forgiving way, every byte that is no UTF-8 becoming U+FFFD, rather than refused.
    if (result.errorCode == FDX_XML_PARSE_ERROR && result.error.contains(QLatin1StringView("incorrectly encoded"))) {
        QString text = QString::fromUtf8(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return readFdxText(text);
    }
    return result;
}

ImportResult importFdxFile(const QString& path, WorkProgress* progress)
{
    const auto failed = [](const QString& error) {
        log::error(LOG_TAG, QStringLiteral("Error importing FDX script: ") + error);
        return ImportResult{false, {}, error, std::nullopt, {}};
    };
    const QString invalid = checkFdxFile(path);
    if (!invalid.isEmpty())
        return failed(invalid);
    const ImportFileBytes file = readImportFileBytes(path, MAX_IMPORT_FILE_SIZE, progress);
    if (!file.ok)
        return failed(file.error);
    const FdxReadResult read = readFdxBytes(file.bytes);
    if (!read.ok())
        return failed(read.error);
    ImportResult result{true, serializeDocument(*read.document), {}, read.titlePage, {}};
    log::info(LOG_TAG, QStringLiteral("Successfully imported FDX script"));
    return result;
}

} // namespace lumora
