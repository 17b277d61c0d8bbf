#pragma once

#include <QTextStream>

#include <memory>

namespace lumora {

class Database;
class DatabaseProvider;

// The database the app uses (LUMORA_HOME or the user data folder), opened for a command; null, after
// saying why on err, when it cannot be opened. The provider outlives the database handed out.
std::shared_ptr<Database> openAppDatabase(DatabaseProvider& provider, QTextStream& err);

} // namespace lumora
