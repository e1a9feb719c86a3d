// check: the structural check of a book; exit status 1 with the list of
// faults when there are any.

#include <stdexcept>

#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/StructureCheck.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

// The report on the book at `path`. A book beside a journal that cannot be
// applied is not opened; that is its fault.
jet::CheckReport CheckBook(const std::string& path, const std::string& password) {
  try {
    // Read-only: an encoded book, or one on a medium that cannot be written,
    // is checked too.
    return jet::CheckBookStructure(jet::Database::Open(path, password));
  } catch (const jet::JetError& e) {
    if (e.Kind() != jet::ErrorKind::ForeignJournal && e.Kind() != jet::ErrorKind::NeedsRecovery)
      throw;
    return {.faults = {e.what()}, .passedOver = {}};
  }
}

void Check(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(1, 1);
  const auto report =
      CheckBook(cl.positional[0], cl.Option("db-password").value_or(s.DatabasePassword));
  std::string passedOver;
  for (const auto& p : report.passedOver) passedOver += "\n  " + p;
  if (!passedOver.empty())
    passedOver = "\npassed over, as this engine leaves it alone:" + passedOver;
  if (report.faults.empty()) {
    out << "no faults" << passedOver << "\n";
    return;
  }
  std::string list = std::to_string(report.faults.size()) + " fault(s):";
  for (const auto& f : report.faults) list += "\n  " + f;
  throw std::runtime_error(list + passedOver);
}

}  // namespace

void AddCheckCommand(std::vector<Command>& commands) {
  commands.push_back({"check",
                      "check FILE [--db-password P]   structural check; exit 1 on a fault",
                      {"db-password"},
                      Check});
}

}  // namespace vorenta::udbtool
