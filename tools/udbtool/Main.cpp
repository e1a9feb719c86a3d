// udbtool: the command-line face of the book engine and the password cipher.
// Exit status 0 on success, 1 on a failure, 2 on bad usage; messages on stderr.

#include <iostream>
#include <string>
#include <vector>

#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

std::vector<Command> AllCommands() {
  std::vector<Command> commands;
  AddCryptoCommands(commands);
  AddDumpCommand(commands);
  AddSqlCommand(commands);
  AddCreateCommand(commands);
  AddCheckCommand(commands);
  AddCompactCommand(commands);
  AddRecordFileCommands(commands);
  return commands;
}

void PrintHelp(const std::vector<Command>& commands, std::ostream& out) {
  out << "usage: udbtool COMMAND [ARGS...]\n\ncommands:\n";
  for (const auto& c : commands) out << "  " << c.usage << '\n';
  out << "\n--db-password defaults to the DatabasePassword setting, --key to PasswordKeyText.\n"
         "Exit status: 0 success, 1 failure, 2 bad usage.\n";
}

int Run(const std::vector<std::string>& args) {
  const std::vector<Command> commands = AllCommands();
  if (args.empty()) {
    PrintHelp(commands, std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(commands, std::cout);
    return 0;
  }
  for (const auto& command : commands) {
    if (command.name != args[0]) continue;
    try {
      const std::vector<std::string> rest(args.begin() + 1, args.end());
      const CommandLine cl =
          ParseCommandLine(rest, command.options, command.flags, command.optionsEndAfter);
      command.run(cl, settings::LoadSettings(ProgramFolder()), std::cout);
      std::cout.flush();
      return 0;
    } catch (const UsageError& e) {
      std::cerr << "udbtool " << command.name << ": " << e.what() << "\nusage: udbtool "
                << command.usage << '\n';
      return 2;
    } catch (const std::exception& e) {
      std::cerr << "udbtool " << command.name << ": " << e.what() << '\n';
      return 1;
    }
  }
  std::cerr << "udbtool: unknown command: " << args[0] << '\n';
  PrintHelp(commands, std::cerr);
  return 2;
}

}  // namespace
}  // namespace vorenta::udbtool

int main(int argc, char** argv) {
  vorenta::udbtool::UseBinaryStandardOutput();
  return vorenta::udbtool::Run(vorenta::udbtool::ProgramArguments(argc, argv));
}
