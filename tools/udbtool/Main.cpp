// udbtool: the command-line face of the book engine and the password cipher.
// Exit status 0 on success, 1 on a failure, 2 on bad usage, 3 on a refused
// answer at a prompt; messages on stderr.

#include <iostream>
#include <string>
#include <vector>

#include "tools/udbtool/Commands.h"
#include "tools/udbtool/Output.h"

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
         "Exit status: 0 success, 1 failure, 2 bad usage, 3 refused answer at a prompt.\n";
}

// What was written before a failure still goes out (a dump's rows before the
// damage); the failure itself is the error to report, so a failure of this
// last write is not.
void FinishBeforeTheError(StandardOutput& out) {
  try {
    out.Finish();
  } catch (const std::exception&) {
  }
}

int Failed(const Command& command, const std::exception& e, int status, StandardOutput& out) {
  FinishBeforeTheError(out);
  std::cerr << "udbtool " << command.name << ": " << e.what() << '\n';
  return status;
}

// The command's result goes to `out`; its failure to stderr, after what it
// wrote before it.
int RunCommand(const Command& command, const std::vector<std::string>& rest, StandardOutput& out) {
  try {
    const CommandLine cl =
        ParseCommandLine(rest, command.options, command.flags, command.optionsEndAfter);
    command.run(cl, settings::LoadSettings(ProgramFolder()), out.Stream());
    out.Finish();
    return 0;
  } catch (const UsageError& e) {
    FinishBeforeTheError(out);
    std::cerr << "udbtool " << command.name << ": " << e.what() << "\nusage: udbtool "
              << command.usage << '\n';
    return 2;
  } catch (const AnswerRefused& e) {
    return Failed(command, e, 3, out);
  } catch (const std::exception& e) {
    return Failed(command, e, 1, out);
  }
}

int Run(const std::vector<std::string>& args) {
  const std::vector<Command> commands = AllCommands();
  if (args.empty()) {
    PrintHelp(commands, std::cerr);
    return 2;
  }
  StandardOutput out;
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    try {
      PrintHelp(commands, out.Stream());
      out.Finish();
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "udbtool: " << e.what() << '\n';
      return 1;
    }
  }
  for (const auto& command : commands)
    if (command.name == args[0])
      return RunCommand(command, std::vector<std::string>(args.begin() + 1, args.end()), out);
  std::cerr << "udbtool: unknown command: " << args[0] << '\n';
  PrintHelp(commands, std::cerr);
  return 2;
}

}  // namespace
}  // namespace vorenta::udbtool

int main(int argc, char** argv) {
  vorenta::udbtool::UseBinaryStandardOutput();
  vorenta::udbtool::UseConsoleForStandardError();
  return vorenta::udbtool::Run(vorenta::udbtool::ProgramArguments(argc, argv));
}
