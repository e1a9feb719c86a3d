#pragma once
// A new, empty contact book: Jet's system tables (the engine's) plus the two
// tables the program expects, `data` (编号 AutoNumber primary key, the text
// columns, 备注 as memo and 地址 last, as a file that the schema upgrade has
// upgraded) and `Pass` (密码) with its one row: the management password's
// cipher text.

#include <string>

#include "storage/jet/FileIO.h"

namespace vorenta::storage {

struct NewBookOptions {
  std::string databasePassword;   // stored in the header as Jet does
  std::string passwordCipherHex;  // the row of table Pass
};

// Writes the book at `path`, which must not exist. Throws jet::JetError; a
// book that could not be written completely is removed again.
void CreateBook(const std::string& path, const NewBookOptions& options,
                jet::FileSystem& fs = jet::DiskFiles());

}  // namespace vorenta::storage
