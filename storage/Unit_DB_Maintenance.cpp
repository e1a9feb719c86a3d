// Compaction of the book through a temporary copy.

#include "platform/TempFiles.h"
#include "storage/ConnectionString.h"
#include "storage/JetEngine.h"
#include "storage/Unit_DB.h"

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

bool CompactDatabaseFile(const std::string& databasePath, const std::string& password) {
  const std::string tempPath = platform::CreateTempFileName(TempFolderPath(), "~ACP", 0);
  // The engine wants a destination that does not exist yet.
  if (!platform::DeleteFileAt(tempPath)) return false;
  try {
    TJetEngine engine;
    const std::string source = CompactConnectionString(databasePath, password);
    const std::string destination = CompactConnectionString(tempPath, password);
    engine.CompactDatabase(source, destination);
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
