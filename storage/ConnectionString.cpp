#include "storage/ConnectionString.h"

#include <vector>

#include "storage/jet/JetError.h"
#include "storage/jet/Names.h"

namespace vorenta::storage {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value is written as it is unless it would be read back differently: a
// ';' ends it, a quote after any leading blanks opens a quoted value, and
// blanks at either end are what providers trim from a bare value.
std::string Quoted(const std::string& value) {
  const size_t firstNonBlank = value.find_first_not_of(" \t");
  const bool needsQuotes = value.find(';') != std::string::npos ||
                           (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) ||
                           (firstNonBlank != std::string::npos &&
                            (value[firstNonBlank] == '"' || value[firstNonBlank] == '\''));
  if (!needsQuotes) return value;
  std::string out = "\"";
  for (char c : value) out += (c == '"') ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct Pair {
  std::string key;
  std::string value;
};

std::vector<Pair> SplitPairs(std::string_view s) {
  std::vector<Pair> pairs;
  size_t i = 0;
  while (i < s.size()) {
    const size_t eq = s.find('=', i);
    if (eq == std::string_view::npos) break;
    Pair p{std::string(TrimBlanks(s.substr(i, eq - i))), {}};
    i = eq + 1;
    size_t valueStart = i;
    while (valueStart < s.size() && IsBlank(s[valueStart])) ++valueStart;
    if (valueStart < s.size() && (s[valueStart] == '"' || s[valueStart] == '\'')) {
      const char quote = s[valueStart];
      for (i = valueStart + 1; i < s.size(); ++i) {
        if (s[i] != quote) {
          p.value += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == quote) {
          p.value += quote;
          ++i;
        } else {
          ++i;
          break;
        }
      }
      const size_t end = s.find(';', i);
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else {
      const size_t end = s.find(';', i);
      p.value = std::string(
          s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? s.size() : end + 1;
    }
    pairs.push_back(std::move(p));
  }
  return pairs;
}

}  // namespace

std::string BookConnectionString(const std::string& programFolder, const std::string& password) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Quoted(programFolder + "_.udb") +
         ";Persist Security Info=False;Jet OLEDB:Database Password=" + Quoted(password);
}

std::string CompactConnectionString(const std::string& path, const std::string& password) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Quoted(path) +
         ";Jet OLEDB:Database Password=" + Quoted(password) + ";";
}

ConnectionSettings ParseConnectionString(std::string_view connectionString) {
  ConnectionSettings settings;
  bool haveProvider = false;
  for (Pair& p : SplitPairs(connectionString)) {
    if (jet::NamesEqual(p.key, "Provider")) {
      settings.provider = std::string(TrimBlanks(p.value));
      haveProvider = true;
    } else if (jet::NamesEqual(p.key, "Data Source")) {
      settings.dataSource = std::move(p.value);
    } else if (jet::NamesEqual(p.key, "Jet OLEDB:Database Password")) {
      settings.password = std::move(p.value);
    }
  }
  if (!haveProvider || !jet::NamesEqual(settings.provider, kJetProvider))
    throw jet::JetError(jet::ErrorKind::Unsupported,
                        "Provider cannot be found. It may not be properly installed. (The "
                        "connection string names provider '" +
                            settings.provider + "'; books are opened through " +
                            std::string(kJetProvider) + " only.)");
  if (settings.dataSource.empty())
    throw jet::JetError(jet::ErrorKind::NotFound,
                        "The connection string names no Data Source: no database file to open.");
  return settings;
}

}  // namespace vorenta::storage
