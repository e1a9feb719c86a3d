#pragma once
// The udbtool commands. Each runs with its parsed command line and the
// settings, writes its result to `out` and throws on failure (exit status 1)
// or UsageError (exit status 2).

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tools/udbtool/CommandLine.h"

namespace vorenta::udbtool {

struct Command {
  std::string name;
  std::string usage;  // the line printed by --help
  std::vector<std::string> options;
  std::function<void(const CommandLine&, const settings::Settings&, std::ostream& out)> run;
  std::vector<std::string> flags = {};  // options that take no value
  // Options end after this many positional words: every later word is data,
  // even one that starts with "--".
  std::optional<size_t> optionsEndAfter = std::nullopt;
};

// Each group of commands lives in a file of its own and adds its entries here.
void AddCryptoCommands(std::vector<Command>& commands);
void AddDumpCommand(std::vector<Command>& commands);
void AddSqlCommand(std::vector<Command>& commands);
void AddCreateCommand(std::vector<Command>& commands);
void AddCheckCommand(std::vector<Command>& commands);
void AddCompactCommand(std::vector<Command>& commands);
void AddRecordFileCommands(std::vector<Command>& commands);

}  // namespace vorenta::udbtool
