#include "storage/JetEngine.h"

#include "storage/ConnectionString.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/JetError.h"

namespace vorenta::storage {

void TJetEngine::CompactDatabase(const std::string& sourceConnection,
                                 const std::string& destinationConnection) {
  const ConnectionSettings source = ParseConnectionString(sourceConnection);
  const ConnectionSettings destination = ParseConnectionString(destinationConnection);
  // The engine's compaction keeps the source's password; a change of password
  // on the way would need an engine feature the program never asks for.
  if (destination.password != source.password)
    throw jet::JetError(jet::ErrorKind::Unsupported,
                        "The compacted copy keeps the database password of its source; a "
                        "different password for the destination is not supported.");
  jet::CompactDatabase(source.dataSource, destination.dataSource, source.password);
}

}  // namespace vorenta::storage
