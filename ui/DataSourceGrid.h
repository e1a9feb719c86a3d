#pragma once
// What the grid reads, taken from a data source's query: its fields are the
// columns, its snapshot the rows, its current row the highlighted one. The
// grid hears of the query's changes through the data source.
#include <string>

#include "storage/Unit_DB.h"
#include "toolkit/DataGrid.h"

namespace vorenta::ui {

class DataSourceGrid : public toolkit::GridData {
 public:
  // Takes over the data source's change event; `source` must outlive this.
  explicit DataSourceGrid(storage::TDataSource& source);
  ~DataSourceGrid() override;
  DataSourceGrid(const DataSourceGrid&) = delete;
  DataSourceGrid& operator=(const DataSourceGrid&) = delete;

  bool Active() const override { return query_.Active(); }
  int FieldCount() const override { return query_.FieldCount(); }
  std::string FieldName(int field) const override { return query_.Fields(field).FieldName(); }
  int RowCount() const override { return query_.RecordCount(); }
  int CurrentRow() const override;
  void SetCurrentRow(int row) override;
  std::string CellText(int row, int field) const override {
    return query_.FieldOfRow(row, field).AsString();
  }

 private:
  storage::TDataSource& source_;
  storage::TADOQuery& query_;
};

}  // namespace vorenta::ui
