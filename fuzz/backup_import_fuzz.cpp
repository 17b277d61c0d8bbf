// libFuzzer harness for the backup import: a .lumora file may be truncated, forged or hostile.
//
//   cmake --build build-fuzz --target backup_import_fuzz
//   build-fuzz/fuzz/backup_import_fuzz -max_len=262144 -max_total_time=300 fuzz-corpus/backup
// Seed the corpus with a few files written by `lumora-cli backup export`, and their decompressed
// JSON (the harness feeds every input both as it is and compressed, to get past the decoder).
//
// Besides crashes it checks the promise of the import: a refused backup carries a message and leaves
// the database exactly as it was (same counts of every collection).

#include "fuzz_support.h"
#include "common/clock.h"
#include "storage/backup_service.h"
#include "storage/database.h"
#include "storage/text_compressor.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace lumora;

namespace {

struct Harness {
    QTemporaryDir dir;
    SystemClock clock;
    std::shared_ptr<Database> db = Database::open(dir.filePath(QStringLiteral("lumora.db")), clock);
    BackupService backups{*db, clock};
};

Harness& harness()
{
    static Harness h;
    return h;
}

void importOnce(const QString& text, BackupImportMode mode)
{
    BackupService& backups = harness().backups;
    const BackupMetadata before = backups.getBackupStats();
    const BackupImportResult result = backups.importBackup(text, mode);
    if (!result.success) {
        LUMORA_FUZZ_CHECK(!result.error.isEmpty());
        LUMORA_FUZZ_CHECK(backups.getBackupStats() == before);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const BackupImportMode mode = size % 2 ? BackupImportMode::Replace : BackupImportMode::Merge;
    importOnce(text, mode);
    importOnce(TextCompressor::compress(text) + QLatin1Char(' '), mode);
    return 0;
}
