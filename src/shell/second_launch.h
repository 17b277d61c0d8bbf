#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumora {

// What a second launch hands to the running copy.
struct SecondLaunch {
    QString workingDirectory;
    QStringList arguments;
    friend bool operator==(const SecondLaunch&, const SecondLaunch&) = default;
};

// The single-instance handshake is a sequence of frames: a 4-byte big-endian payload length, then that
// many bytes of UTF-8 JSON. The second copy sends one launch frame ({"cwd": ..., "args": [...]}) and the
// running copy answers with one acknowledgement frame ({"accepted": true}).
inline constexpr quint32 MAX_HANDSHAKE_FRAME_BYTES = 1024 * 1024;

QByteArray encodeFrame(const QByteArray& payload);
QByteArray encodeLaunchFrame(const SecondLaunch& launch);
QByteArray encodeAcknowledgementFrame();

// Empty with *error set when the payload is not a launch object.
std::optional<SecondLaunch> parseLaunchPayload(const QByteArray& payload, QString* error);
bool isAcknowledgementPayload(const QByteArray& payload);

// Collects bytes as they arrive and cuts them into frames. Once a length above the limit is seen the
// reader is failed for good and yields nothing more.
class FrameReader {
public:
    void append(const QByteArray& bytes);
    std::optional<QByteArray> next();
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::SecondLaunch)
