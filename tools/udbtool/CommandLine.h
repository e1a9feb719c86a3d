#pragma once
// The parsed command line of one udbtool command: positional words,
// "--name value" options and "--name" flags, all UTF-8.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorenta::udbtool {

// Bad usage: exit status 2, the message and the command's usage on stderr.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An answer refused at the prompt, such as a password the login would not
// take: exit status 3, so that a script can tell it from a failure and ask
// again.
class AnswerRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::set<std::string> flags;

  std::optional<std::string> Option(const std::string& name) const;
  bool Flag(const std::string& name) const;
  // The option `name` as a whole number from `min` to `max`; nullopt when it
  // is not given. Throws UsageError for any other text.
  std::optional<unsigned> NumberOption(const std::string& name, unsigned min, unsigned max) const;
  // Throws UsageError unless there are between `min` and `max` positional words.
  void RequirePositional(size_t min, size_t max) const;
};

// Splits `args` (the words after the command name). An option in `known`
// takes the next word as its value, one in `knownFlags` takes none; any other
// is a UsageError. "--" ends the options, so a text that starts with "--" can
// still be given; so does the `optionsEndAfter`-th positional word, when
// given, for a command whose later words are data (sql's values).
CommandLine ParseCommandLine(std::span<const std::string> args,
                             const std::vector<std::string>& known,
                             const std::vector<std::string>& knownFlags = {},
                             std::optional<size_t> optionsEndAfter = std::nullopt);

// The program's arguments as UTF-8 (Windows hands them over in the ANSI code
// page otherwise), without the program name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The folder of the running executable, ending in a path separator.
std::string ProgramFolder();

// Output is the same bytes on every platform: no CR added before LF on
// Windows, so a dump made there compares byte for byte with one made here.
void UseBinaryStandardOutput();

// Messages on standard error show as text on a Windows console, whatever its
// code page (they are UTF-8); elsewhere, and in a file or a pipe, they stay
// the same bytes.
void UseConsoleForStandardError();

}  // namespace vorenta::udbtool
