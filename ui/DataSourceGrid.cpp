#include "ui/DataSourceGrid.h"

namespace vorenta::ui {

DataSourceGrid::DataSourceGrid(storage::TDataSource& source)
    : source_(source), query_(source.DataSet()) {
  source_.onDataChange = [this](storage::DataEvent event) {
    switch (event) {
      case storage::DataEvent::Opened:
      case storage::DataEvent::Closed:
        NotifyDataSetChanged();
        break;
      case storage::DataEvent::RowDeleted:
        NotifyRowsChanged();  // the columns keep their layout
        break;
      case storage::DataEvent::Moved:
        NotifyCurrentRowChanged();
        break;
    }
  };
}

DataSourceGrid::~DataSourceGrid() { source_.onDataChange = nullptr; }

int DataSourceGrid::CurrentRow() const {
  const int recNo = query_.RecNo();
  return recNo < 0 ? -1 : recNo - 1;
}

void DataSourceGrid::SetCurrentRow(int row) { query_.MoveBy(row - CurrentRow()); }

}  // namespace vorenta::ui
