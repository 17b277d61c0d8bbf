/*
 * Turns a screenplay file into stored document text with an optional title page, and turns that
 * pair back into JSON text. The file suffix chooses the way in: two script formats go through
 * their importers, and the rest is read whole and parsed as JSON. The JSON path checks the
 * document with parseDocument before handing it on. Reading and writing a title page walk the same
 * key table, so a page written here reads back under the same keys.
 */
#include "shell/cli_screenplay.h"

#include "editor/document.h"
#include "formats/fdx_reader.h"
#include "formats/fountain_import.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace lumora {

namespace {

using Json = nlohmann::ordered_json;

// Ties a JSON key to the member it fills, so a field added to the table is both read and written
// without further code.
struct TitleField {
    const char* key;
    QString TitlePageFields::*member;
};

// In the order of the record.
const std::array<TitleField, 7> TITLE_FIELDS = {{
    {"title", &TitlePageFields::title},
    {"author", &TitlePageFields::author},
    {"writtenBy", &TitlePageFields::writtenBy},
    {"basedOn", &TitlePageFields::basedOn},
    {"draftDate", &TitlePageFields::draftDate},
    {"copyright", &TitlePageFields::copyright},
    {"contactInfo", &TitlePageFields::contactInfo},
}};

// Reports a failed open on err itself, so the caller only has to return.
bool readBytes(const QString& path, QByteArray& bytes, QTextStream& err)
{
    QFile file(path);
    // The name "-" is taken as standard input before the file system is asked, so a file really
    // called "-" has to be given as "./-".
    if (path == QLatin1String("-") ? !file.open(stdin, QIODevice::ReadOnly) : !file.open(QIODevice::ReadOnly)) {
        err << "lumora-cli: cannot read " << path << ": " << file.errorString() << "\n";
        return false;
    }
    bytes = file.readAll();
    return true;
}

// Fields other than the seven are refused rather than dropped, so that a typing mistake in a key shows.
std::optional<TitlePageFields> titlePageOf(const Json& json, QString& error)
{
    if (!json.is_object()) {
        error = QStringLiteral("titlePage must be an object");
        return std::nullopt;
    }
    // Fields the object leaves out keep their default value; an empty object gives a page, not an
    // error.
    TitlePageFields page;
    for (const auto& [key, value] : json.items()) {
        const auto field = std::find_if(TITLE_FIELDS.begin(), TITLE_FIELDS.end(),
                                        [&key](const TitleField& f) { return key == f.key; });
        // The first bad entry ends the read: {"titel": "x"} fails on the key and {"title": 3} on
        // the value, and the message names the key either way.
        if (field == TITLE_FIELDS.end() || !value.is_string()) {
            error = QStringLiteral("titlePage.%1 is not a title page field of text").arg(QString::fromStdString(key));
            return std::nullopt;
        }
        page.*(field->member) = QString::fromStdString(value.get<std::string>());
    }
    return page;
}

// Accepts a bare document or one wrapped beside its title page, and sets error whenever it returns
// nothing.
std::optional<CliScreenplay> readJson(const QByteArray& bytes, QString& error)
{
    // The last argument turns exceptions off. Broken input gives a discarded value, which is not
    // an object, so it takes the bare path below and parseDocument supplies the error.
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    const bool wrapped = json.is_object() && json.contains("document");
    CliScreenplay screenplay;
    if (wrapped) {
        // A const Json must not be indexed with a key it lacks, so contains() has to come before
        // json["titlePage"].
        if (json.contains("titlePage")) {
            screenplay.titlePage = titlePageOf(json["titlePage"], error);
            if (!screenplay.titlePage)
                return std::nullopt;
        }
        screenplay.content = QString::fromStdString(json["document"].dump());
    } else {
        // A bare document keeps its own text, spacing included, while a wrapped one is written out
        // again by dump().
        screenplay.content = QString::fromUtf8(bytes);
    }
    const DocumentParseResult parsed = parseDocument(screenplay.content);
    if (!parsed.ok()) {
        error = parsed.error;
        return std::nullopt;
    }
    return screenplay;
}

} // namespace

std::optional<CliScreenplay> readCliScreenplay(const QString& path, QTextStream& err)
{
    // Case does not matter, so "Draft.FDX" goes to the FDX importer. The name "-" has no suffix
    // and so lands in the JSON branch.
    const QString suffix = QFileInfo(path).suffix().toLower();
    ImportResult imported;
    if (suffix == QLatin1String("fountain")) {
        imported = importFountainFile(path);
    } else if (suffix == QLatin1String("fdx")) {
        imported = importFdxFile(path);
    } else {
        QByteArray bytes;
        if (!readBytes(path, bytes, err))
            return std::nullopt;
        QString error;
        std::optional<CliScreenplay> screenplay = readJson(bytes, error);
        if (!screenplay)
            err << "lumora-cli: " << path << " is not a readable screenplay document: " << error << "\n";
        return screenplay;
    }
    if (!imported.success) {
        err << "lumora-cli: " << path << ": " << imported.error << "\n";
        return std::nullopt;
    }
    return CliScreenplay{imported.content, imported.titlePage};
}

QString cliScreenplayJson(const CliScreenplay& screenplay)
{
    if (!screenplay.titlePage)
        return screenplay.content;
    Json page = Json::object();
    // Each field in the table is written, empty ones too, so the object has the same seven keys
    // whatever the page holds.
    for (const TitleField& field : TITLE_FIELDS)
        page[field.key] = ((*screenplay.titlePage).*(field.member)).toStdString();
    Json json = Json::object();
    // Parsing first nests the document as an object instead of a quoted string. This parse throws
    // on bad text, which is why content must be a readable document.
    json["document"] = Json::parse(screenplay.content.toStdString());
    json["titlePage"] = std::move(page);
    return QString::fromStdString(json.dump());
}

} // namespace lumora
