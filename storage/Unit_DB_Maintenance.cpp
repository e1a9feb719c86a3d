// Compaction of the book through a temporary copy.

#include "platform/TempFiles.h"
#include "storage/ConnectionString.h"
#include "storage/JetEngine.h"
#include "storage/Unit_DB.h"

namespace vorenta::storage {

bool CompactDatabaseFile(const std::string& databasePath, const std::string& password) {
  const std::string tempPath = platform::CreateTempFileName(TempFolderPath(), "~ACP", 0);
  // The engine wants a destination that does not exist yet.
  if (!platform::DeleteFileAt(tempPath)) return false;
  try {
    TJetEngine engine;
    const std::string source = CompactConnectionString(databasePath, password);
    const std::string destination = CompactConnectionString(tempPath, password);
    engine.CompactDatabase(source, destination);
    const bool copied = platform::CopyFileTo(tempPath, databasePath, false);
    platform::DeleteFileAt(tempPath);
    return copied;
  } catch (...) {
    // A failed compaction is reported by the result alone; the temporary
    // file, if the engine left one, stays for inspection.
    return false;
  }
}

}  // namespace vorenta::storage
