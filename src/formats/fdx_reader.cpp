#include "formats/fdx_reader.h"

#include "common/log.h"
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

// A stretch of the collected character data.
struct CharRange {
    qsizetype begin = 0;
    qsizetype end = 0;
};

struct ParagraphRecord {
    std::optional<QString> type;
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
};

class FdxScanner {
public:
    explicit FdxScanner(const QString& text) : m_reader(text) {}

    Scan run()
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::DTD: refuseEntities(); break;
            case QXmlStreamReader::StartElement: start(); break;
            case QXmlStreamReader::EndElement: end(); break;
            case QXmlStreamReader::Characters:
                if (m_state == ContentState::Inside && m_noteDepth == 0)
                    m_scan.chars += m_reader.text();
                break;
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

    void start()
    {
        if (++m_depth > FDX_MAX_ELEMENT_DEPTH) {
            m_reader.raiseError(QStringLiteral("Elements are nested more than %1 levels deep").arg(FDX_MAX_ELEMENT_DEPTH));
            return;
        }
        const QStringView name = m_reader.qualifiedName();
        if (name == QLatin1StringView("FinalDraft")) {
            m_scan.finalDraft = true;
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
        if (name == QLatin1StringView("Paragraph")) {
            ParagraphRecord paragraph;
            const QXmlStreamAttributes attributes = m_reader.attributes();
            if (attributes.hasAttribute(QLatin1StringView("Type")))
                paragraph.type = attributes.value(QLatin1StringView("Type")).toString();
            paragraph.own.begin = m_scan.chars.size();
            paragraph.textBegin = m_scan.texts.size();
            m_openParagraphs.push_back(m_scan.paragraphs.size());
            m_scan.paragraphs.push_back(std::move(paragraph));
        } else if (name == QLatin1StringView("Text")) {
            m_openTexts.push_back(m_scan.texts.size());
            m_scan.texts.push_back({m_scan.chars.size(), m_scan.chars.size()});
        }
    }

    // The reader has already matched end tags to start tags, so the innermost open paragraph or Text
    // element is the one that ends.
    void end()
    {
        if (m_state == ContentState::Inside) {
            const QStringView name = m_reader.qualifiedName();
            if (m_depth == m_contentDepth) {
                m_state = ContentState::After;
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
    std::vector<std::size_t> m_openParagraphs;
    std::vector<std::size_t> m_openTexts;
};

// ---------------------------------------------------------------------------------------------
// Paragraph texts

struct CutText {
    QString text;
    bool truncated = false;
};

// Joins ranges of the character data with one space, trims and cuts to FDX_MAX_PARAGRAPH_LENGTH,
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
        QString out;
        bool first = true;
        for (const CharRange& range : ranges) {
            // The separator is white space: before the first visible character the trim drops it,
            // past the limit it cannot change what is kept.
            if (!first && !out.isEmpty() && out.size() < FDX_MAX_PARAGRAPH_LENGTH)
                out += QLatin1Char(' ');
            first = false;
            qsizetype at = out.isEmpty() ? nextNonSpace(range.begin) : range.begin;
            if (at >= range.end)
                continue;
            const qsizetype take = std::min(FDX_MAX_PARAGRAPH_LENGTH - out.size(), range.end - at);
            out += QStringView(m_chars).mid(at, take);
            at += take;
            if (at < range.end && nextNonSpace(at) < range.end)
                return truncated(std::move(out));
        }
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        return {std::move(out), false};
    }

private:
    qsizetype nextNonSpace(qsizetype at) const { return m_nextNonSpace[std::size_t(at)]; }

    // A cut through a surrogate pair would leave half a character; the whole character goes instead.
    static CutText truncated(QString text)
    {
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        return {std::move(text), true};
    }

    const QString& m_chars;
    std::vector<quint32> m_nextNonSpace; // index of the first non-space character at or after each position
};

struct ExtractedParagraph {
    QString elementType;
    QString text;
};

std::optional<ExtractedParagraph> extractParagraph(const Scan& scan, const TextCutter& cutter,
                                                   const ParagraphRecord& paragraph)
{
    if (!paragraph.type)
        return std::nullopt; // also the untyped paragraph grouping dual dialogue
    const QString& type = *paragraph.type;
    bool known = false;
    ExtractedParagraph extracted{elementTypeForFdx(type, &known), {}};
    if (!known)
        log::warn(LOG_TAG, QStringLiteral("Unknown paragraph type: %1, treating as Action").arg(type));
    const std::span<const CharRange> texts(scan.texts.data() + paragraph.textBegin,
                                           paragraph.textEnd - paragraph.textBegin);
    const CutText cut = !texts.empty() ? cutter.cut(texts) : cutter.cut(std::span(&paragraph.own, 1));
    if (cut.text.isEmpty())
        return std::nullopt;
    if (cut.truncated) {
        log::warn(LOG_TAG, QStringLiteral("Paragraph text exceeds %1 characters, truncating. Type: %2")
                               .arg(FDX_MAX_PARAGRAPH_LENGTH)
                               .arg(type));
    }
    extracted.text = cut.text;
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

FdxReadResult readFdxText(const QString& text)
{
    if (text.trimmed().isEmpty())
        return failure(FdxErrorKind::Validation, QStringLiteral("Empty file content"));
    Scan scan;
    try {
        scan = FdxScanner(text).run();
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
        for (const ExtractedParagraph& paragraph : paragraphs)
            document.blocks.push_back(Block::makeElement(paragraph.elementType, paragraph.text));
        result.document = std::move(document);
    } catch (const std::exception&) {
        return failure(FdxErrorKind::Parse, QStringLiteral("Failed to parse FDX file"));
    }
    return result;
}

ImportResult importFdxFile(const QString& path)
{
    const auto failed = [](const QString& error) {
        log::error(LOG_TAG, QStringLiteral("Error importing FDX script: ") + error);
        return ImportResult{false, {}, error};
    };
    const QString invalid = checkFdxFile(path);
    if (!invalid.isEmpty())
        return failed(invalid);
    const ImportFileText file = readImportFileText(path);
    if (!file.ok)
        return failed(file.error);
    const FdxReadResult read = readFdxText(file.text);
    if (!read.ok())
        return failed(read.error);
    ImportResult result{true, serializeDocument(*read.document), {}};
    log::info(LOG_TAG, QStringLiteral("Successfully imported FDX script"));
    return result;
}

} // namespace lumora
