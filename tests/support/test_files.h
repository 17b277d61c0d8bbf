#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace lumora::test {

// Writes a small fixture file (a broken or forged input) for a test; returns its path.
inline QString writeTestFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace lumora::test
