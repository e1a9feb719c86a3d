#pragma once
// Compaction into a new file: every user table with its columns, indexes,
// live rows (deleted rows and the space of moved rows gone) and AutoNumber
// counter, under the same database password, in a fresh file laid out by
// this engine. `destination` must not exist. On any failure the error is
// raised, the partial destination removed and the source left untouched.

#include <string>
#include <string_view>

#include "storage/jet/FileIO.h"

namespace vorenta::jet {

void CompactDatabase(const std::string& source, const std::string& destination,
                     std::string_view password, FileSystem& fs = DiskFiles());

}  // namespace vorenta::jet
