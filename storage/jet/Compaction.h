#pragma once
// Compaction into a new file: every user table with its columns, indexes,
// live rows (deleted rows and the space of moved rows gone) and AutoNumber
// counter, under the source's database password (a source without one gives
// a copy without one), in a fresh file laid out by this engine. `password`
// only opens the source. The source is read as the read side reads it: a
// table or row that it refuses fails the compaction. `destination` must not
// exist. On any failure the error is raised, the partial destination removed
// and the source left untouched.

#include <string>
#include <string_view>

#include "storage/jet/FileIO.h"

namespace vorenta::jet {

void CompactDatabase(const std::string& source, const std::string& destination,
                     std::string_view password, FileSystem& fs = DiskFiles());

}  // namespace vorenta::jet
