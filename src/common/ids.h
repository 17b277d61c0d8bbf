#pragma once

#include <QString>
#include <QUuid>

namespace lumora {

// The RFC 4122 DNS namespace; derived record ids are name-based UUIDs in it.
inline const QUuid ENTITY_NAMESPACE{QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8")};

// Lower-case canonical text without braces: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
QString uuidV4();
// Version 5 (SHA-1) UUID over the UTF-8 bytes of name in the given namespace, canonical text form.
QString uuidV5(const QString& name, const QUuid& ns = ENTITY_NAMESPACE);

// "<prefix>-" followed by the first 12 characters of a random UUID (eight hex digits, a hyphen and
// three hex digits).
QString generateId(const QString& prefix);
// The same with a name-based UUID over "<scriptId>:<key trimmed>", so re-derivation finds the same record.
// The key is trimmed by the rule names are trimmed by (ecmaTrimmed): two names that differ keep two ids.
QString generateDerivedId(const QString& prefix, const QString& scriptId, const QString& key);

} // namespace lumora
