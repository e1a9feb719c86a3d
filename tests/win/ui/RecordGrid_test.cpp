// The records grid over the main window's data set, on a real book: columns
// and cells follow the listing, the highlighted row follows the current row
// both ways, and a closed listing empties the grid.
#include <gtest/gtest.h>

#include "tests/win/ui/RecordsFixture.h"

namespace vorenta::ui {
namespace {

constexpr char kListing[] = "Select 编号,分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注 from data";

class RecordGrid : public RecordsTab {
 protected:
  RecordGrid() {
    for (const char* name : {"张三", "李四", "王五"}) AddRecord(name);
  }
  void AddRecord(const std::string& name) {
    storage::TADOQuery& q = form_->ADOQuery1;
    q.SetSQL("INSERT INTO data (分类,姓名,QQ,备注) VALUES (?,?,?,?)");
    q.Parameters()[0].SetText("朋友");
    q.Parameters()[1].SetText(name);
    q.Parameters()[2].SetText("10001");
    q.Parameters()[3].SetNull();
    q.ExecSQL();
  }
  void OpenListing() {
    form_->ADOQuery1.SetSQL(kListing);
    form_->ADOQuery1.Open();
  }
  int SelectedItem() const {
    return ListView_GetNextItem(form_->DBGrid1.Handle(), -1, LVNI_SELECTED);
  }
};

TEST_F(RecordGrid, ColumnsAndCellsFollowTheListing) {
  toolkit::DataGrid& grid = form_->DBGrid1;
  EXPECT_EQ(grid.ColumnCount(), 0);  // the insert closed the data set
  OpenListing();
  const std::vector<std::string> titles = {"编号", "分类", "姓名", "QQ",   "手机", "电话",
                                           "传真", "地址", "邮箱", "主页", "备注"};
  ASSERT_EQ(grid.ColumnCount(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(grid.Column(i).title, titles[static_cast<size_t>(i)]);
  EXPECT_EQ(grid.VisibleRowCount(), 3);
  EXPECT_EQ(ListView_GetItemCount(grid.Handle()), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(grid.DisplayText(row, 0), form_->ADOQuery1.FieldOfRow(row, 0).AsString());
    EXPECT_EQ(grid.DisplayText(row, 1), "朋友");
    EXPECT_EQ(grid.DisplayText(row, 10), "");  // null
  }
  EXPECT_EQ(grid.DisplayText(2, 2), "王五");
  // What the list view itself shows (column 0 is the row indicator).
  wchar_t cell[64] = {};
  ListView_GetItemText(grid.Handle(), 1, 3, cell, 64);
  EXPECT_EQ(toolkit::Narrow(cell), "李四");

  form_->ADOQuery1.Close();
  EXPECT_EQ(grid.ColumnCount(), 0);
  EXPECT_EQ(ListView_GetItemCount(grid.Handle()), 0);
}

TEST_F(RecordGrid, TheHighlightedRowAndTheCurrentRowFollowEachOther) {
  OpenListing();
  EXPECT_EQ(SelectedItem(), 0);
  form_->ADOQuery1.Last();
  EXPECT_EQ(SelectedItem(), 2);
  form_->ADOQuery1.Prior();
  EXPECT_EQ(SelectedItem(), 1);
  // A key in the grid moves the list view's focus; the data set follows.
  ListView_SetItemState(form_->DBGrid1.Handle(), 0, LVIS_FOCUSED | LVIS_SELECTED,
                        LVIS_FOCUSED | LVIS_SELECTED);
  EXPECT_EQ(form_->ADOQuery1.RecNo(), 1);
  EXPECT_EQ(form_->ADOQuery1.Fields(2).AsString(), "张三");
}

TEST_F(RecordGrid, ADeletedRowLeavesTheGridAndTheColumnsKeepTheirLayout) {
  OpenListing();
  form_->DBGrid1.SetColumnWidth(2, 100);
  form_->DBGrid1.SetColumnVisible(6, false);
  form_->ADOQuery1.Next();
  form_->ADOQuery1.Delete();
  EXPECT_EQ(form_->DBGrid1.VisibleRowCount(), 2);
  EXPECT_EQ(form_->DBGrid1.DisplayText(1, 2), "王五");
  EXPECT_EQ(SelectedItem(), 1);
  EXPECT_EQ(form_->DBGrid1.Column(2).width, 100);
  EXPECT_FALSE(form_->DBGrid1.Column(6).visible);
}

TEST_F(RecordGrid, AnEmptyListingShowsTheTitlesAndOneBlankRow) {
  form_->ADOQuery1.SetSQL("DELETE FROM data");
  form_->ADOQuery1.ExecSQL();
  OpenListing();
  EXPECT_EQ(form_->DBGrid1.ColumnCount(), 11);
  EXPECT_EQ(ListView_GetItemCount(form_->DBGrid1.Handle()), 1);
  EXPECT_EQ(form_->DBGrid1.DisplayText(0, 2), "");
  EXPECT_EQ(SelectedItem(), -1);
}

}  // namespace
}  // namespace vorenta::ui
