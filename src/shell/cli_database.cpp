/*
 * Turns an Error thrown while opening the database into a message and a null result; other
 * exceptions pass through.
 */
#include "shell/cli_database.h"

#include "common/error.h"
#include "storage/database_provider.h"

namespace lumora {

std::shared_ptr<Database> openAppDatabase(DatabaseProvider& provider, QTextStream& err)
{
    try {
        return provider.getDatabase();
    } catch (const Error& e) {
        err << "lumora-cli: cannot open the database: " << e.message() << "\n";
        return nullptr;
    }
}

} // namespace lumora
