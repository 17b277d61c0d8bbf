/*
 * Builds and reads the messages two copies of the program exchange. Encoding wraps compact JSON in
 * a length header; on the other side FrameReader gathers bytes, cuts out whole payloads, and the
 * parse functions check them. A payload has to come out of the reader before it is parsed, since
 * the parsers expect no header.
 */
#include "shell/second_launch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace lumora {

// The 17 bytes of {"accepted":true} become a 21 byte frame starting 00 00 00 11.
QByteArray encodeFrame(const QByteArray& payload)
{
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

QByteArray encodeLaunchFrame(const SecondLaunch& launch)
{
    QJsonObject object;
    object.insert(QStringLiteral("cwd"), launch.workingDirectory);
    object.insert(QStringLiteral("args"), QJsonArray::fromStringList(launch.arguments));
    return encodeFrame(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray encodeAcknowledgementFrame()
{
    return encodeFrame(QByteArrayLiteral("{\"accepted\":true}"));
}

// error may be null when the caller does not want the reason.
std::optional<SecondLaunch> parseLaunchPayload(const QByteArray& payload, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<SecondLaunch> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON: ") + parseError.errorString());
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject object = doc.object();
    const QJsonValue cwd = object.value(QStringLiteral("cwd"));
    const QJsonValue args = object.value(QStringLiteral("args"));
    if (!cwd.isString())
        return fail(QStringLiteral("\"cwd\" is not a string"));
    if (!args.isArray())
        return fail(QStringLiteral("\"args\" is not an array"));
    SecondLaunch launch;
    launch.workingDirectory = cwd.toString();
    for (const QJsonValue& arg : args.toArray()) {
        // One bad entry rejects the whole launch, so a partial argument list is never returned.
        if (!arg.isString())
            return fail(QStringLiteral("\"args\" holds a value that is not a string"));
        launch.arguments.append(arg.toString());
    }
    return launch;
}

// Broken JSON gives a document that is not an object, and a missing or non-boolean "accepted"
// counts as false.
bool isAcknowledgementPayload(const QByteArray& payload)
{
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    return doc.isObject() && doc.object().value(QStringLiteral("accepted")).toBool(false);
}

// Bytes arriving after a failure are dropped, so the buffer cannot grow again.
void FrameReader::append(const QByteArray& bytes)
{
    if (!m_failed)
        m_buffer.append(bytes);
}

// Gives one payload per call, so call it until it is empty. Empty means either "more bytes needed"
// or "failed", and failed() tells which.
std::optional<QByteArray> FrameReader::next()
{
    if (m_failed || m_buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Checked as soon as the header is in, without waiting for the announced bytes. A length equal
    // to the limit still passes.
    if (length > MAX_HANDSHAKE_FRAME_BYTES) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // With a length of 17, 20 buffered bytes are not enough and 21 are. The sum is done in 64 bits
    // so it cannot wrap.
    if (quint64(m_buffer.size()) < 4 + quint64(length))
        return std::nullopt;
    QByteArray payload = m_buffer.mid(4, qsizetype(length));
    // Bytes past this frame stay as the start of the next one.
    m_buffer.remove(0, 4 + qsizetype(length));
    return payload;
}

} // namespace lumora
