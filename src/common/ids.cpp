/*
 * Makes record ids from a prefix and the start of a UUID, either random or computed from the
 * script and a key.
 */
#include "common/ids.h"

#include "common/text.h"

namespace lumora {

QString uuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString uuidV5(const QString& name, const QUuid& ns)
{
    return QUuid::createUuidV5(ns, name.toUtf8()).toString(QUuid::WithoutBraces);
}

QString generateId(const QString& prefix)
{
    return prefix + u'-' + uuidV4().left(12);
}

QString generateDerivedId(const QString& prefix, const QString& scriptId, const QString& key)
{
    // " Anna" and "Anna" give the same id within one script.
    return prefix + u'-' + uuidV5(scriptId + u':' + ecmaTrimmed(key)).left(12);
}

} // namespace lumora
