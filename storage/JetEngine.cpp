#include "storage/JetEngine.h"

#include "storage/ConnectionString.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/JetError.h"

namespace vorenta::storage {

namespace {

// The engine's compaction keeps the source's password; a change of password
// on the way would need an engine feature the program never asks for.
void RequireSamePassword(const std::string& source, const ConnectionSettings& destination) {
  if (destination.password != source)
    throw jet::JetError(jet::ErrorKind::Unsupported,
                        "The compacted copy keeps the database password of its source; a "
                        "different password for the destination is not supported.");
}

}  // namespace

void TJetEngine::CompactDatabase(const std::string& sourceConnection,
                                 const std::string& destinationConnection) {
  const ConnectionSettings source = ParseConnectionString(sourceConnection);
  const ConnectionSettings destination = ParseConnectionString(destinationConnection);
  RequireSamePassword(source.password, destination);
  jet::CompactDatabase(source.dataSource, destination.dataSource, source.password);
}

void TJetEngine::CompactDatabase(const jet::Database& source, const std::string& password,
                                 const std::string& destinationConnection) {
  const ConnectionSettings destination = ParseConnectionString(destinationConnection);
  RequireSamePassword(password, destination);
  jet::CompactDatabase(source, destination.dataSource);
}

}  // namespace vorenta::storage
