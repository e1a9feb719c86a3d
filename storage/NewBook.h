#pragma once
// A new, empty contact book: Jet's system tables (the engine's) plus the two
// tables the program expects, `data` (编号 AutoNumber primary key, the text
// columns, 备注 as memo and 地址 last, as a file that the schema upgrade has
// upgraded) and `Pass` (密码) with its one row: the management password's
// cipher text.

#include <cstdint>
#include <string>

#include "storage/jet/FileIO.h"

namespace vorenta::storage {

// The width of column 密码, in characters: the longest cipher text it holds.
inline constexpr std::uint16_t kPasswordCipherWidth = 255;

struct NewBookOptions {
  std::string databasePassword;   // stored in the header as Jet does
  std::string passwordCipherHex;  // the row of table Pass
};

// Writes the book at `path`, which must not exist, as one step: after any
// failure, or a kill, there is a complete book at `path` or no file there
// (a kill may leave the draft "<path>-creating-..." beside it). Throws
// jet::JetError ("already exists" when `path` appeared meanwhile).
void CreateBook(const std::string& path, const NewBookOptions& options,
                jet::FileSystem& fs = jet::DiskFiles());

}  // namespace vorenta::storage
