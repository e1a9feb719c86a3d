#pragma once
// Our stand-in for the Jet engine's compaction automation object: the same
// one method, given the same two connection strings.

#include <string>

#include "storage/jet/Database.h"

namespace vorenta::storage {

class TJetEngine {
 public:
  // Writes a compacted copy of the book named by `sourceConnection` to the
  // file named by `destinationConnection`, under the source's database
  // password (none stays none). The destination must not exist. Throws
  // jet::JetError when the source cannot be read (wrong password, damaged
  // file), the destination exists or cannot be written, or a connection
  // string is not the Jet provider's; a failed compaction leaves no
  // destination file behind.
  void CompactDatabase(const std::string& sourceConnection,
                       const std::string& destinationConnection);
  // The same from a book its caller has open (and perhaps holds in a write
  // scope, so that no other program changes it until the copy has replaced
  // it); `password` is the one it was opened with.
  void CompactDatabase(const jet::Database& source, const std::string& password,
                       const std::string& destinationConnection);
};

}  // namespace vorenta::storage
