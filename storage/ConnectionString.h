#pragma once
// ADO connection strings for the Jet provider: the two the program builds,
// and the reading of one into what opening a book needs.

#include <string>
#include <string_view>

namespace vorenta::storage {

inline constexpr std::string_view kJetProvider = "Microsoft.Jet.OLEDB.4.0";

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" folder "_.udb;Persist Security
// Info=False;Jet OLEDB:Database Password=" password. `programFolder` ends in
// a path separator.
std::string BookConnectionString(const std::string& programFolder, const std::string& password);

// The compaction template "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Jet
// OLEDB:Database Password=%s;" filled with a file path and a password.
std::string CompactConnectionString(const std::string& path, const std::string& password);

struct ConnectionSettings {
  std::string provider;
  std::string dataSource;
  std::string password;
};

// Reads "key=value;..." pairs. Keys compare without regard to case and
// surrounding blanks; a value may be quoted with " or ' (the quote doubled
// inside, blanks before the opening quote skipped), which the builders above
// do only for a value holding ';', starting or ending with a blank, or
// starting with a quote after its blanks. So every value, any password
// included, reads back exactly as it was given to a builder. Unknown keys
// are ignored, as the provider does.
// Throws jet::JetError when the provider is not the Jet provider or no data
// source is named.
ConnectionSettings ParseConnectionString(std::string_view connectionString);

}  // namespace vorenta::storage
