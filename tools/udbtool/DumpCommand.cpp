// dump: the canonical JSON form of a book's user tables (see Canonical.h), the
// same form the independent readers' scripts in ../shared/tools/jetcheck print.

#include <charconv>

#include "storage/jet/Database.h"
#include "tools/udbtool/Canonical.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

// --threads N: 1 to 64; without it, as many as the processors (up to a few).
unsigned ThreadsOption(const CommandLine& cl) {
  const std::optional<std::string> text = cl.Option("threads");
  if (!text) return canon::DumpThreads();
  unsigned threads = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), threads);
  if (error != std::errc() || end != text->data() + text->size() || threads < 1 || threads > 64)
    throw UsageError("--threads must be a number from 1 to 64, not " + *text);
  return threads;
}

void Dump(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(1, 1);
  const std::string orderText = cl.Option("order").value_or("jet");
  if (orderText != "jet" && orderText != "pages")
    throw UsageError("--order must be jet or pages, not " + orderText);
  const auto order = orderText == "jet" ? jet::RowOrder::Jet : jet::RowOrder::Pages;
  const unsigned threads = ThreadsOption(cl);
  const jet::Database db =
      jet::Database::Open(cl.positional[0], cl.Option("db-password").value_or(s.DatabasePassword));
  const jet::ReadScope reading(db.Pages());  // no other program's change in the middle
  const std::vector<std::string> names =
      cl.Option("table") ? std::vector<std::string>{*cl.Option("table")} : db.TableNames();
  canon::DocumentWriter writer(out);
  try {
    for (const auto& name : canon::SortedByName(names))
      canon::DumpTable(db.OpenTable(name), order, writer, threads);
  } catch (...) {
    // The document so far, every table and row before the failure, then
    // the error: the same whatever the thread count.
    writer.StopAfterWholeRows();
    throw;
  }
  writer.Finish();
}

}  // namespace

void AddDumpCommand(std::vector<Command>& commands) {
  commands.push_back(
      {"dump",
       "dump FILE [--db-password P] [--table T] [--order jet|pages] [--threads N]   canonical"
       " JSON of user tables (pages: moved rows where they lie, as mdbtools and mdb-reader list"
       " them; N: threads that format a large table, 1 to 64)",
       {"db-password", "table", "order", "threads"},
       Dump});
}

}  // namespace vorenta::udbtool
