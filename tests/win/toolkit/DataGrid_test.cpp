// The grid over a data set of 100,000 rows: titles, the indicator, widths and
// visibility, the current row in both directions, and a replaced window
// procedure.
#include "toolkit/DataGrid.h"

#include <gtest/gtest.h>

#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Form.h"
#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

// A data set computed on demand, so that it can be large.
class Rows : public GridData {
 public:
  explicit Rows(int count) : count_(count) {}
  bool Active() const override { return active_; }
  int FieldCount() const override { return 3; }
  std::string FieldName(int field) const override { return kNames[field]; }
  int RowCount() const override { return count_; }
  int CurrentRow() const override { return count_ ? current_ : -1; }
  void SetCurrentRow(int row) override {
    current_ = row;
    NotifyCurrentRowChanged();
  }
  std::string CellText(int row, int field) const override {
    ++cellReads;
    return std::string(kNames[field]) + std::to_string(row);
  }
  void Open(int count) {
    active_ = true;
    count_ = count;
    current_ = 0;
    NotifyDataSetChanged();
  }
  mutable int cellReads = 0;

 private:
  static constexpr const char* kNames[] = {"编号", "姓名", "备注"};
  int count_;
  int current_ = 0;
  bool active_ = false;
};

class Grid : public ::testing::Test {
 protected:
  Grid()
      : form_({.className = L"TGridForm",
               .caption = "grid",
               .clientWidth = 704,
               .clientHeight = 300}) {
    grid_.Create(&form_, {.rect = {2, 2, 700, 290}, .tabOrder = 0});
    grid_.SetDataSource(&rows_);
  }
  std::string ListText(int item, int subItem) const {
    wchar_t text[128] = {};
    ListView_GetItemText(grid_.Handle(), item, subItem, text, 128);
    return Narrow(text);
  }
  int SelectedItem() const { return ListView_GetNextItem(grid_.Handle(), -1, LVNI_SELECTED); }

  Form form_;
  DataGrid grid_;
  Rows rows_{0};
};

TEST_F(Grid, ColumnsFollowTheOpenedDataSet) {
  EXPECT_EQ(grid_.ColumnCount(), 0);  // closed: no columns, no rows
  EXPECT_EQ(ListView_GetItemCount(grid_.Handle()), 0);
  rows_.Open(100000);
  ASSERT_EQ(grid_.ColumnCount(), 3);
  EXPECT_EQ(grid_.Column(1).title, "姓名");
  EXPECT_EQ(ListView_GetItemCount(grid_.Handle()), 100000);
  // Rows are read only when they are shown.
  EXPECT_LT(rows_.cellReads, 1000);
  EXPECT_EQ(ListText(99999, 2), "姓名99999");
  EXPECT_EQ(ListText(0, 0), "\xE2\x96\xB6");  // the indicator marks the current row
  EXPECT_EQ(ListText(1, 0), "");
}

TEST_F(Grid, WidthsAndVisibility) {
  rows_.Open(10);
  grid_.SetColumnWidth(0, 40);
  grid_.SetColumnWidth(2, 60);
  grid_.SetColumnVisible(2, false);
  EXPECT_FALSE(grid_.Column(2).visible);
  EXPECT_EQ(grid_.Column(2).width, 60);                                   // kept while hidden
  EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(grid_.Handle())), 3);  // indicator + 2
  EXPECT_EQ(ListView_GetColumnWidth(grid_.Handle(), 1), 40);
  EXPECT_EQ(ListView_GetColumnWidth(grid_.Handle(), 0), DataGrid::kIndicatorWidth);
  // The user drags a divider: the grid reports the new width.
  ListView_SetColumnWidth(grid_.Handle(), 1, 77);
  EXPECT_EQ(grid_.Column(0).width, 77);
  grid_.SetColumnVisible(2, true);
  EXPECT_EQ(ListText(3, 3), "备注3");
  EXPECT_EQ(grid_.Column(0).width, 77);
}

TEST_F(Grid, CurrentRowFollowsTheDataSetAndTheKeysMoveIt) {
  rows_.Open(100000);
  EXPECT_EQ(SelectedItem(), 0);
  rows_.SetCurrentRow(99999);
  EXPECT_EQ(SelectedItem(), 99999);
  EXPECT_EQ(ListText(99999, 0), "\xE2\x96\xB6");
  EXPECT_EQ(ListText(0, 0), "");
  SetFocus(grid_.Handle());
  SendMessageW(grid_.Handle(), WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(rows_.CurrentRow(), 0);
  SendMessageW(grid_.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(rows_.CurrentRow(), 1);
  EXPECT_EQ(SelectedItem(), 1);
}

TEST_F(Grid, OnlyTheCurrentRowIsSelected) {
  rows_.Open(100000);
  rows_.SetCurrentRow(5);
  rows_.Open(10);  // a new listing starts on its first row
  EXPECT_EQ(ListView_GetSelectedCount(grid_.Handle()), 1u);
  EXPECT_EQ(SelectedItem(), 0);
  // Shift with a click selects a range in a list view; the grid keeps one row.
  RECT row;
  ListView_GetItemRect(grid_.Handle(), 3, &row, LVIR_BOUNDS);
  const LPARAM at = MAKELPARAM(row.left + 40, row.top + 2);
  SendMessageW(grid_.Handle(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at);
  SendMessageW(grid_.Handle(), WM_LBUTTONUP, MK_SHIFT, at);
  EXPECT_EQ(rows_.CurrentRow(), 3);
  EXPECT_EQ(ListView_GetSelectedCount(grid_.Handle()), 1u);
  EXPECT_EQ(SelectedItem(), 3);
}

TEST_F(Grid, AnEmptyDataSetShowsItsTitlesAndOneBlankRow) {
  rows_.Open(0);
  EXPECT_EQ(grid_.ColumnCount(), 3);
  EXPECT_EQ(ListView_GetItemCount(grid_.Handle()), 1);
  EXPECT_EQ(ListText(0, 1), "");
  EXPECT_EQ(SelectedItem(), -1);
  EXPECT_EQ(rows_.cellReads, 0);
}

TEST_F(Grid, WindowProcedureCanBeReplacedAndPassesTheRestOn) {
  rows_.Open(5);
  const WindowMethod saved = grid_.WindowProc();
  int wheels = 0;
  grid_.SetWindowProc([&, saved](UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == WM_MOUSEWHEEL) {
      ++wheels;
      return 0;
    }
    return saved(message, w, l);
  });
  SendMessageW(grid_.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(wheels, 1);
  EXPECT_EQ(ListView_GetItemCount(grid_.Handle()), 5);  // everything else still reaches the list
  grid_.SetWindowProc(saved);
  SendMessageW(grid_.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  EXPECT_EQ(wheels, 1);
}

}  // namespace
}  // namespace vorenta::toolkit
