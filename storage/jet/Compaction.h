#pragma once
// Compaction into a new file laid out by this engine, carrying everything the
// source holds: every table, user and system alike, with its definition as
// stored (columns, flags, indexes, relationships, bytes the engine does not
// interpret), its live rows (deleted rows and the space of moved rows gone,
// in the order of its primary key, as Jet's own compaction leaves them) and
// AutoNumber counter; every catalog object (queries, relationships,
// forms, properties and the rest) and the rows of Jet's own tables
// (permissions, query definitions, relationships). Tables take new pages and
// so new catalog identities, which every reference follows. The copy has the
// source's database password (a source without one gives a copy without
// one); `password` only opens the source. The source is read as the read side
// reads it: a table or row that it refuses fails the compaction; what the
// engine cannot carry is JetError(Unsupported) naming it, never left out.
// `destination` must not exist. On any failure the error is raised, the
// partial destination removed and the source left untouched.

#include <string>
#include <string_view>

#include "storage/jet/FileIO.h"

namespace vorenta::jet {

void CompactDatabase(const std::string& source, const std::string& destination,
                     std::string_view password, FileSystem& fs = DiskFiles());

// The same from a database its caller has open, read-only or for changes.
// A caller that holds it in a write scope (the book's lock exclusively) keeps
// every other program's change out until it has put the copy in the book's
// place; the scope must be left without a commit.
class Database;
void CompactDatabase(const Database& source, const std::string& destination,
                     FileSystem& fs = DiskFiles());

}  // namespace vorenta::jet
