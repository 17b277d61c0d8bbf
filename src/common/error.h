#pragma once

#include <QString>

#include <stdexcept>

namespace lumora {

// Thrown by record saves and other writes; message() is the text shown to the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, QString code = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_code(std::move(code))
    {
    }

    const QString& message() const { return m_message; }
    // A short machine-readable kind ("validation", "not-found", ...), empty when not classified.
    const QString& code() const { return m_code; }

private:
    QString m_message;
    QString m_code;
};

} // namespace lumora
