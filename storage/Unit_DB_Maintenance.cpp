// Compaction of the book through a temporary copy.

#include "platform/TempFiles.h"
#include "storage/ConnectionString.h"
#include "storage/JetEngine.h"
#include "storage/Unit_DB.h"
#include "storage/jet/Database.h"
#include "storage/jet/NewFile.h"
#include "storage/jet/Pager.h"

namespace vorenta::storage {
namespace {

// Puts the compacted copy in the book's place. The temporary folder may be on
// another volume, where no move is one step; so the copy first goes beside
// the book, whole and on the disk, and only then takes the book's name in one
// rename. A full disk, a refused copy or a crash before the rename leaves the
// book as it was.
bool ReplaceBookWith(const std::string& compactedPath, const std::string& databasePath) {
  const std::string staged = databasePath + kCompactedSuffix;
  if (platform::CopyFileTo(compactedPath, staged, false) && platform::FlushFileAt(staged) &&
      platform::MoveFileReplacing(staged, databasePath))
    return true;
  platform::DeleteFileAt(staged);
  return false;
}

}  // namespace

void RemoveAbandonedCompactionDrafts() {
  // GetTempFileNameA keeps the first three characters of the prefix.
  jet::RemoveAbandonedDrafts(TempFolderPath() + "~AC");
}

bool CompactDatabaseFile(const std::string& databasePath, const std::string& password) {
  RemoveAbandonedCompactionDrafts();
  const std::string tempPath = platform::CreateTempFileName(TempFolderPath(), "~ACP", 0);
  // The engine wants a destination that does not exist yet.
  if (!platform::DeleteFileAt(tempPath)) return false;
  try {
    // The book's lock, held exclusively from the first read of the book until
    // its copy has taken its place: another program's change waits (and
    // finds the copy), where it would otherwise go into the book being
    // replaced and be lost with it. Nothing is written through the scope.
    const jet::Database book = jet::Database::Open(databasePath, password, jet::Access::kReadWrite);
    const jet::WriteScope hold(book.Pages());
    TJetEngine engine;
    engine.CompactDatabase(book, password, CompactConnectionString(tempPath, password));
    const bool replaced = ReplaceBookWith(tempPath, databasePath);
    platform::DeleteFileAt(tempPath);
    return replaced;
  } catch (...) {
    // A failed compaction is reported by the result alone; the temporary
    // file, if the engine left one, stays for inspection.
    return false;
  }
}

}  // namespace vorenta::storage
