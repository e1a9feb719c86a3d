// compact: a compacted copy of a book into a new file.

#include "storage/jet/Compaction.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

void Compact(const CommandLine& cl, const settings::Settings& s, std::ostream&) {
  cl.RequirePositional(2, 2);
  jet::CompactDatabase(cl.positional[0], cl.positional[1],
                       cl.Option("db-password").value_or(s.DatabasePassword));
}

}  // namespace

void AddCompactCommand(std::vector<Command>& commands) {
  commands.push_back({"compact",
                      "compact SRC DST [--db-password P]   compacted copy into the new file DST",
                      {"db-password"},
                      Compact});
}

}  // namespace vorenta::udbtool
