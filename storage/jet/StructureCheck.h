#pragma once
// The structural check of a Jet 4 file: every table definition reads, usage
// maps claim only pages of the right kind, no page in use is marked free,
// row counts match the rows, long-value chains hold together, and every index
// holds exactly one entry per row with the row's key, in order.

#include <string>
#include <vector>

namespace vorenta::jet {

class Database;

struct CheckOptions {
  // Also require what this engine keeps exact and files Access wrote may not:
  // free-space maps listing exactly the pages with room, and each index's
  // count of distinct keys.
  bool strict = false;
};

struct CheckReport {
  // Each a sentence naming the table and page; empty when the file is sound.
  std::vector<std::string> faults;
  // What the check knowingly left alone, each a sentence: the entries of an
  // index whose keys this engine does not compute (a sort order other than
  // General, a key type other than Long and Text, a text with characters
  // outside the General order's known codes) are not compared with the rows.
  std::vector<std::string> passedOver;
};

// Throws only when the catalog itself cannot be read. Reads only: a database
// open read-only (an encoded one too) is checked alike.
CheckReport CheckBookStructure(const Database& db, const CheckOptions& options = {});
// The faults of CheckBookStructure.
std::vector<std::string> CheckStructure(const Database& db, const CheckOptions& options = {});

}  // namespace vorenta::jet
