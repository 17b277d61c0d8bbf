/*
 * Converts the map of window records to JSON text and back, and moves that text to and from disk.
 * Parsing is all or nothing: one bad member fails the whole text, and read then logs a warning and
 * starts with no records. The member readers throw, and parse turns the exception into an empty
 * result with a message, so bad file content never surfaces as an exception to its callers. Saving
 * goes through a temporary file, which leaves the earlier file in place when a step fails. toJson
 * and fromJson must use the same member names, because fromJson demands each one it reads.
 */
#include "shell/window_state_file.h"

#include "common/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <limits>

namespace lumora::window_state_file {

namespace {

const QString TAG = QStringLiteral("Window State");

using Json = nlohmann::ordered_json;

// The order of the assignments is the order in the file: ordered_json keeps insertion order, where
// the plain json type would sort by name.
Json toJson(const WindowStateRecord& r)
{
    Json j = Json::object();
    j["width"] = r.width;
    j["height"] = r.height;
    j["x"] = r.x;
    j["y"] = r.y;
    j["prev_x"] = r.prev_x;
    j["prev_y"] = r.prev_y;
    j["maximized"] = r.maximized;
    j["visible"] = r.visible;
    j["decorated"] = r.decorated;
    j["fullscreen"] = r.fullscreen;
    return j;
}

// Each reader throws std::runtime_error naming the member that does not fit.
const Json& member(const Json& object, const char* name)
{
    // find is needed because operator[] on a const object requires the key to be present.
    const auto it = object.find(name);
    if (it == object.end())
        throw std::runtime_error(std::string("missing \"") + name + "\"");
    return *it;
}

std::uint32_t readUnsigned(const Json& object, const char* name)
{
    const Json& v = member(object, name);
    // The parser stores a non-negative integer as unsigned, so this is the usual path; a number
    // written as 800.0 is a float and is refused by both branches.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
        return std::uint32_t(v.get<std::uint64_t>());
    // Takes a non-negative value held in signed form. A value such as 4294967296 fails the limit
    // here as well and ends in the throw.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0
        && v.get<std::int64_t>() <= std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        return std::uint32_t(v.get<std::int64_t>());
    throw std::runtime_error(std::string("\"") + name + "\" is not an unsigned 32-bit integer");
}

std::int32_t readSigned(const Json& object, const char* name)
{
    const Json& v = member(object, name);
    if (v.is_number_integer()) {
        // The unsigned case is checked before the conversion to int64, which could wrap:
        // 18446744073709551615 would become -1 and pass the range test below.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            throw std::runtime_error(std::string("\"") + name + "\" is out of range");
        const std::int64_t value = v.get<std::int64_t>();
        if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
            return std::int32_t(value);
    }
    throw std::runtime_error(std::string("\"") + name + "\" is not a signed 32-bit integer");
}

bool readBool(const Json& object, const char* name)
{
    const Json& v = member(object, name);
    if (!v.is_boolean())
        throw std::runtime_error(std::string("\"") + name + "\" is not a boolean");
    return v.get<bool>();
}

WindowStateRecord fromJson(const Json& j)
{
    // Checked first, since the member lookups below only make sense on an object.
    if (!j.is_object())
        throw std::runtime_error("a window record is not an object");
    // Members with other names are ignored, while a missing one throws, so adding a read here
    // makes older files without that member unreadable as a whole.
    WindowStateRecord r;
    r.width = readUnsigned(j, "width");
    r.height = readUnsigned(j, "height");
    r.x = readSigned(j, "x");
    r.y = readSigned(j, "y");
    r.prev_x = readSigned(j, "prev_x");
    r.prev_y = readSigned(j, "prev_y");
    r.maximized = readBool(j, "maximized");
    r.visible = readBool(j, "visible");
    r.decorated = readBool(j, "decorated");
    r.fullscreen = readBool(j, "fullscreen");
    return r;
}

} // namespace

std::string serialize(const WindowStateRecords& records)
{
    Json root = Json::object();
    for (const auto& [label, record] : records)
        root[label.toStdString()] = toJson(record);
    return root.dump(2);
}

std::optional<WindowStateRecords> parse(const std::string& text, QString* error)
{
    try {
        const Json root = Json::parse(text);
        if (!root.is_object())
            throw std::runtime_error("the file does not hold a JSON object");
        WindowStateRecords records;
        for (const auto& [label, value] : root.items()) {
            try {
                records[QString::fromStdString(label)] = fromJson(value);
            } catch (const std::runtime_error& e) {
                // Rethrown with the label in front, so the message says which window's record is
                // at fault, as in: window "main": missing "width".
                throw std::runtime_error("window \"" + label + "\": " + e.what());
            }
        }
        return records;
    } catch (const std::exception& e) {
        // The caller may pass a null error when it does not need the message.
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

WindowStateRecords read(const QString& path)
{
    QFile file(path);
    // A missing file is the normal first run and therefore gives no warning, unlike one that
    // exists but cannot be opened.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        log::warn(TAG, QStringLiteral("Cannot read %1: %2; starting without saved window state")
                           .arg(path, file.errorString()));
        return {};
    }
    const QByteArray bytes = file.readAll();
    QString error;
    std::optional<WindowStateRecords> records = parse(bytes.toStdString(), &error);
    if (!records) {
        log::warn(TAG, QStringLiteral("Ignoring unreadable %1: %2").arg(path, error));
        return {};
    }
    return std::move(*records);
}

bool write(const QString& path, const WindowStateRecords& records, QString* error)
{
    // Passes on the reason when the caller wants it and gives the false that each failing step
    // returns.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of ") + path);
    // Nothing replaces the target until commit; returning earlier destroys the QSaveFile, which
    // discards the temporary.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const std::string text = serialize(records);
    // A short write counts as a failure, so a truncated text is never committed.
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace lumora::window_state_file
