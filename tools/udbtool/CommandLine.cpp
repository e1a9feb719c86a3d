#include "tools/udbtool/CommandLine.h"

#include <algorithm>
#include <charconv>

namespace vorenta::udbtool {

std::optional<std::string> CommandLine::Option(const std::string& name) const {
  const auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

void CommandLine::RequirePositional(size_t min, size_t max) const {
  if (positional.size() < min) throw UsageError("missing argument");
  if (positional.size() > max) throw UsageError("unexpected argument: " + positional[max]);
}

bool CommandLine::Flag(const std::string& name) const { return flags.contains(name); }

std::optional<unsigned> CommandLine::NumberOption(const std::string& name, unsigned min,
                                                  unsigned max) const {
  const std::optional<std::string> text = Option(name);
  if (!text) return std::nullopt;
  unsigned number = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size() || number < min || number > max)
    throw UsageError("--" + name + " must be a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not " + *text);
  return number;
}

CommandLine ParseCommandLine(std::span<const std::string> args,
                             const std::vector<std::string>& known,
                             const std::vector<std::string>& knownFlags,
                             std::optional<size_t> optionsEndAfter) {
  CommandLine cl;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (optionsEnded || !word.starts_with("--")) {
      cl.positional.push_back(word);
      if (cl.positional.size() == optionsEndAfter) optionsEnded = true;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const std::string name = word.substr(2);
    if (std::find(knownFlags.begin(), knownFlags.end(), name) != knownFlags.end()) {
      cl.flags.insert(name);
      continue;
    }
    if (std::find(known.begin(), known.end(), name) == known.end())
      throw UsageError("unknown option: " + word);
    if (i + 1 >= args.size()) throw UsageError("option " + word + " needs a value");
    cl.options[name] = args[++i];
  }
  return cl;
}

}  // namespace vorenta::udbtool
