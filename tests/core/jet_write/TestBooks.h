#pragma once
// Helpers of the write-side tests: temporary books, a model of table data's
// expected rows, and reading a book back through the read side.

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "storage/jet/Database.h"

namespace vorenta::jet::testing {

constexpr const char* kDbPassword = "Qz7rTk2mWx9p";

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// Every value of table `table`, rows in Jet's order, each row's values in
// column order as text ("NULL" for null), read by the read side.
std::vector<std::vector<std::string>> ReadBack(const std::string& path, const std::string& table);
// The same through the write side's own decoding.
std::vector<std::vector<std::string>> ReadBackWriter(Database& db, const std::string& table);

// The book at `path` open for changes, or read-only, held by pointer so that a
// test can close it before it looks at the file.
std::unique_ptr<Database> OpenForChanges(const std::string& path,
                                         std::string_view password = kDbPassword,
                                         FileSystem& files = DiskFiles());
std::unique_ptr<Database> OpenReadOnly(const std::string& path,
                                       std::string_view password = kDbPassword,
                                       FileSystem& files = DiskFiles());

// The whole file's bytes ("" when it cannot be read).
std::string Slurp(const std::string& path);

// The database password of a fixture of ../shared/fixtures/jet4 ("" for most).
std::string FixturePassword(const std::string& fileName);

// Up to a dozen pieces of text: letters of many scripts, accents, combining
// marks, kana, unprintables, a surrogate pair, spaces (trailing ones too).
std::string TextOfManyScripts(std::mt19937& rng);

// Names and places as users type them, one of each kind of character that
// index keys treat apart.
extern const char* const kNamesOfManyScripts[16];

// A note with Chinese text, quotes, line breaks and `length` characters.
std::string LongNote(std::size_t length, int seed);

}  // namespace vorenta::jet::testing
