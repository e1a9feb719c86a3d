// check: the structural check of a book; exit status 1 with the list of
// faults when there are any.

#include <stdexcept>

#include "storage/jet/Database.h"
#include "storage/jet/StructureCheck.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

void Check(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(1, 1);
  // Read-only: an encoded book, or one on a medium that cannot be written, is
  // checked too.
  const jet::Database db =
      jet::Database::Open(cl.positional[0], cl.Option("db-password").value_or(s.DatabasePassword));
  const auto faults = jet::CheckStructure(db);
  if (faults.empty()) {
    out << "no faults\n";
    return;
  }
  std::string list = std::to_string(faults.size()) + " fault(s):";
  for (const auto& f : faults) list += "\n  " + f;
  throw std::runtime_error(list);
}

}  // namespace

void AddCheckCommand(std::vector<Command>& commands) {
  commands.push_back({"check",
                      "check FILE [--db-password P]   structural check; exit 1 on a fault",
                      {"db-password"},
                      Check});
}

}  // namespace vorenta::udbtool
