#pragma once
// The rows of an open query, held compactly. A listing of the whole book
// stays open for as long as the records tab shows it, so it must not cost
// one heap string per cell: each row is packed into large shared blocks as
// its row id (page, slot) followed by its values, each a type byte and the
// value's bytes (texts and binaries as a length and their bytes). One
// pointer per row finds it; a cell is unpacked when it is read.
//
// Packed bytes are never moved or freed before the snapshot goes, so a row
// dropped with Erase leaves its bytes behind until then.

#include <cstddef>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/jet/Table.h"
#include "storage/jet/Value.h"

namespace vorenta::storage {

class RowSnapshot {
 public:
  // An empty snapshot of the rows of `table` with these columns (names and
  // types side by side, in the order the rows give their values).
  RowSnapshot(std::string table, std::vector<std::string> columnNames,
              std::vector<jet::ColumnType> columnTypes);
  RowSnapshot(RowSnapshot&&) noexcept;
  RowSnapshot& operator=(RowSnapshot&&) noexcept;
  ~RowSnapshot();

  const std::string& Table() const { return table_; }
  const std::vector<std::string>& ColumnNames() const { return columnNames_; }
  const std::vector<jet::ColumnType>& ColumnTypes() const { return columnTypes_; }
  std::size_t ColumnCount() const { return columnNames_.size(); }
  std::size_t RowCount() const { return rows_.size(); }

  // Adds a row at the end: column c's value is values[positions[c]], so
  // that a row can be taken as the table gives it. `positions` has one entry
  // per column, each below values.size() (checked: throws
  // std::invalid_argument otherwise, and nothing is added).
  void Append(jet::RowId id, std::span<const jet::Value> values,
              std::span<const std::size_t> positions);
  // Drops row `row`; the rows after it move up one. Requires row < RowCount().
  void Erase(std::size_t row);

  // Row `row`'s id, its value in `column`, all its values. Require
  // row < RowCount() and column < ColumnCount().
  jet::RowId Id(std::size_t row) const;
  jet::Value Cell(std::size_t row, std::size_t column) const;
  std::vector<jet::Value> Values(std::size_t row) const;

 private:
  // Room for `size` bytes that stay where they are for the snapshot's life.
  std::byte* Allocate(std::size_t size);

  std::string table_;
  std::vector<std::string> columnNames_;
  std::vector<jet::ColumnType> columnTypes_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* free_ = nullptr;  // the unused end of the newest shared block
  std::size_t freeSize_ = 0;
  // A deque grows without copying what it holds, which keeps the peak of a
  // large listing down.
  std::deque<const std::byte*> rows_;
};

}  // namespace vorenta::storage
