#pragma once
// The relationships a book's tables keep with one another, as Jet stores them
// (the rows of MSysRelationships: one per pair of columns, grouped by the
// relationship's name), and the checks a statement passes before it writes:
// a row that refers to another table's row needs that row; a row referred to
// may neither go nor change the key its referring rows hold.
//
// Where the relationship says so, Jet carries such a delete or key change on
// to the referring rows (a cascade). The engine does not: it refuses the
// change with its own message, and the book stays as it was.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "storage/jet/Database.h"

namespace vorenta::sql {

struct Relationship {
  // The grbit flags of a relationship row.
  static constexpr std::uint32_t kNotEnforced = 0x00000002;
  static constexpr std::uint32_t kInherited = 0x00000004;  // kept by a linked database
  static constexpr std::uint32_t kCascadeUpdates = 0x00000100;
  static constexpr std::uint32_t kCascadeDeletes = 0x00001000;

  std::string name;
  std::uint32_t flags = 0;
  std::string table;  // the referring table (its rows hold the key)
  std::vector<std::string> columns;
  std::string referencedTable;  // the table whose rows are referred to
  std::vector<std::string> referencedColumns;

  // Whether this database checks it: neither "don't enforce" nor inherited.
  bool Enforced() const { return (flags & (kNotEnforced | kInherited)) == 0; }
};

// Every relationship of `db` (none when it has no MSysRelationships), columns
// in their stored order. Throws SqlError(Unsupported) when the table lacks a
// column Jet gives it.
std::vector<Relationship> ReadRelationships(const jet::Database& db);

// The enforced relationships of one table, either side, checked against the
// rows a statement is about to write. Each check reads only; it throws
// SqlError(Constraint) naming the other table, or SqlError(Unsupported) when a
// relationship names a table or field the book does not hold.
class RelationshipChecks {
 public:
  RelationshipChecks(const jet::Database& db, const jet::Table& table);

  // Before `row` (values by the table's column names) is inserted.
  void BeforeInsert(const jet::NamedValues& row) const;
  // Before `values` are assigned to each row of `ids`.
  void BeforeUpdate(jet::Table& table, const std::vector<jet::RowId>& ids,
                    const jet::NamedValues& values) const;
  // Before the rows `ids` are deleted.
  void BeforeDelete(jet::Table& table, const std::vector<jet::RowId>& ids) const;

 private:
  // A row of this table: values by column position, null where not read.
  using Row = std::vector<jet::Value>;

  // The columns the relationships read, for `ids` of `table` (this table).
  std::vector<Row> ReadKeys(jet::Table& table, const std::vector<jet::RowId>& ids) const;
  // Refuses unless every row of `rows` whose key through `r` has no null
  // finds the row it refers to.
  void RequireReferencedRows(const Relationship& r, const std::vector<Row>& rows) const;
  // Refuses when a row refers through `r` to one of `rows`, which are about
  // to go (`deleting`) or to change their key; rows of this table in
  // `goingWith` go with them.
  void RequireNoReferringRows(const Relationship& r, const std::vector<Row>& rows, bool deleting,
                              const std::set<jet::RowId>& goingWith) const;

  const jet::Database& db_;
  std::string tableName_;
  std::vector<jet::Column> columns_;
  std::vector<Relationship> referring_;   // this table refers to another
  std::vector<Relationship> referredTo_;  // another table refers to this one
  std::vector<size_t> keyColumns_;        // every column position they read
};

}  // namespace vorenta::sql
