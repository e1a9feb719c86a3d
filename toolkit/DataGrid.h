#pragma once
// A read-only grid over a data set: a virtual list view, so the rows cost
// nothing until they are painted. Column titles, a row indicator column,
// column widths and visibility; the highlighted row follows the data set's
// current row, and a click or a key in the grid moves the data set.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/Control.h"

namespace vorenta::toolkit {

// What the grid reads from a data set.
class GridData {
 public:
  // The grid listens; the data set calls these after it changes.
  class Listener {
   public:
    virtual void DataSetChanged() = 0;  // opened or closed: new fields and rows
    virtual void RowsChanged() = 0;     // rows gone or come, the same fields
    virtual void CurrentRowChanged() = 0;

   protected:
    ~Listener() = default;
  };

  virtual ~GridData() = default;
  virtual bool Active() const = 0;
  virtual int FieldCount() const = 0;
  virtual std::string FieldName(int field) const = 0;
  virtual int RowCount() const = 0;
  // 0-based; -1 when there are no rows.
  virtual int CurrentRow() const = 0;
  virtual void SetCurrentRow(int row) = 0;
  virtual std::string CellText(int row, int field) const = 0;

  void SetListener(Listener* listener) { listener_ = listener; }

 protected:
  void NotifyDataSetChanged() const {
    if (listener_) listener_->DataSetChanged();
  }
  void NotifyRowsChanged() const {
    if (listener_) listener_->RowsChanged();
  }
  void NotifyCurrentRowChanged() const {
    if (listener_) listener_->CurrentRowChanged();
  }

 private:
  Listener* listener_ = nullptr;
};

struct GridColumn {
  std::string title;
  int width = 64;
  bool visible = true;
};

struct DataGridArgs {
  Rect rect;
  int tabOrder = -1;
  const Font* titleFont = nullptr;  // null: the container's font
};

class DataGrid : public Control, private GridData::Listener {
 public:
  ~DataGrid() override;
  void Create(Container* parent, const DataGridArgs& args);
  // Not owned; null unbinds.
  void SetDataSource(GridData* data);
  GridData* DataSource() const { return data_; }

  // One column per field of the open data set, titled with the field's name.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  GridColumn Column(int column) const;
  void SetColumnWidth(int column, int width);
  void SetColumnVisible(int column, bool visible);
  // Width and visibility of columns 0 to layout.size()-1 (those the data set
  // has) at once: one rebuild of the list view's columns instead of one per
  // hidden column. Titles stay the fields' names.
  struct ColumnLayout {
    int width;
    bool visible;
  };
  void SetColumnLayout(std::span<const ColumnLayout> layout);
  // Rows the list view shows: an open but empty data set shows one blank row.
  int VisibleRowCount() const;
  // The text the grid shows at a row and a column of the data set.
  std::string DisplayText(int row, int column) const;

  // A click on a cell, after the data set has moved to its row; also a
  // click on the blank row of an empty data set.
  std::function<void()> onCellClick;

  static constexpr int kIndicatorWidth = 12;

 protected:
  LRESULT OnNotify(NMHDR* header) override;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void DataSetChanged() override;
  void RowsChanged() override;
  void CurrentRowChanged() override;
  void KeepSingleSelection();
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
  void RebuildListColumns();
  void ReadBackWidths();
  int ListColumnOf(int column) const;  // -1 when hidden

  GridData* data_ = nullptr;
  std::vector<GridColumn> columns_;
  std::vector<int> shownColumns_;  // list view column i+1 shows columns_[shownColumns_[i]]
  int highlighted_ = -1;
  bool following_ = false;  // true while the grid follows the data set
};

}  // namespace vorenta::toolkit
