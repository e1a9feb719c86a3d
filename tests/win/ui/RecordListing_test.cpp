// The listing of all records, the grid's column layout, the navigation
// buttons, the wheel over the grid and the clear operation, on a real book.
#include "tests/win/ui/RecordsFixture.h"

namespace vorenta::ui {
namespace {

class RecordListing : public RecordsTab {
 protected:
  void FillEditors(const std::string& text) {
    toolkit::Control* controls[] = {
        &form_->Edit_BianHao,  &form_->Edit_FenLei,  &form_->Edit_XingMing,  &form_->Edit_QQ,
        &form_->Edit_ShouJi,   &form_->Edit_DianHua, &form_->Edit_ChuanZhen, &form_->Edit_DiZhi,
        &form_->Edit_YouXiang, &form_->Edit_WangZhi, &form_->Memo_BeiZhu,    &form_->ComboBoxClass};
    for (auto* control : controls) control->SetText(text);
  }
  bool EditorsEmpty() const {
    const toolkit::Control* controls[] = {
        &form_->Edit_BianHao,  &form_->Edit_FenLei,  &form_->Edit_XingMing,  &form_->Edit_QQ,
        &form_->Edit_ShouJi,   &form_->Edit_DianHua, &form_->Edit_ChuanZhen, &form_->Edit_DiZhi,
        &form_->Edit_YouXiang, &form_->Edit_WangZhi, &form_->Memo_BeiZhu,    &form_->ComboBoxClass};
    for (const auto* control : controls)
      if (!control->Text().empty()) return false;
    return true;
  }
  void Wheel(short delta) {
    SendMessageW(form_->DBGrid1.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                 0);
  }
};

TEST_F(RecordListing, RefreshListsAllRecordsWithTheirCountAndClearsTheEditors) {
  StoreNames({"张三", "李四", "王五"});
  FillEditors("x");
  form_->StatusBar1.SetPanelText(1, "7");
  Press(form_->Button_Refresh);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"张三", "李四", "王五"}));
  EXPECT_EQ(Panel(0), "共3条信息");
  EXPECT_EQ(Panel(1), "7");  // the number of the last click stays
  EXPECT_EQ(form_->ADOQuery1.RecNo(), 1);
  EXPECT_TRUE(EditorsEmpty());
  // The lists of the category boxes stay.
  EXPECT_EQ(form_->Edit_FenLei.Items().size(), 6u);
  EXPECT_EQ(form_->ComboBoxClass.Items().size(), 6u);
}

TEST_F(RecordListing, TheColumnLayoutHoldsAfterEveryListingEvenWhenTheUserResized) {
  StoreNames({"张三"});
  struct Expected {
    const char* title;
    int width;
    bool visible;
  };
  const Expected layout[] = {{"编号", 40, true},  {"分类", 60, true},  {"姓名", 100, true},
                             {"QQ", 110, true},   {"手机", 110, true}, {"电话", 110, true},
                             {"传真", 60, false}, {"地址", 120, true}, {"邮箱", 60, false},
                             {"主页", 60, false}, {"备注", 60, false}};
  for (int listing = 0; listing < 2; ++listing) {
    Press(form_->Button_Refresh);
    toolkit::DataGrid& grid = form_->DBGrid1;
    ASSERT_EQ(grid.ColumnCount(), 11);
    for (int i = 0; i < 11; ++i) {
      SCOPED_TRACE(layout[i].title);
      EXPECT_EQ(grid.Column(i).title, layout[i].title);
      EXPECT_EQ(grid.Column(i).width, layout[i].width);
      EXPECT_EQ(grid.Column(i).visible, layout[i].visible);
    }
    // The list view: the row indicator and the seven visible columns.
    HWND header = ListView_GetHeader(grid.Handle());
    EXPECT_EQ(Header_GetItemCount(header), 8);
    EXPECT_EQ(ListView_GetColumnWidth(grid.Handle(), 0), toolkit::DataGrid::kIndicatorWidth);
    EXPECT_EQ(ListView_GetColumnWidth(grid.Handle(), 7), 120);
    // The user drags the dividers of 姓名 and 地址.
    ListView_SetColumnWidth(grid.Handle(), 3, 250);
    ListView_SetColumnWidth(grid.Handle(), 7, 15);
  }
}

TEST_F(RecordListing, NavigationMovesTheCurrentRowAndWritesItsNumber) {
  StoreNames({"张三", "李四", "王五"});
  Press(form_->Button_Refresh);
  struct Step {
    toolkit::Button TForm1::*button;
    const char* number;
  };
  const Step steps[] = {
      {&TForm1::Button_Prior, "1"},  // on the first row it stays
      {&TForm1::Button_Next, "2"},  {&TForm1::Button_Next, "3"},
      {&TForm1::Button_Next, "3"},  // on the last row it stays
      {&TForm1::Button_First, "1"}, {&TForm1::Button_Last, "3"},
      {&TForm1::Button_Prior, "2"},
  };
  for (const Step& step : steps) {
    Press((*form_).*step.button);
    EXPECT_EQ(Panel(1), step.number);
    EXPECT_EQ(std::to_string(form_->ADOQuery1.RecNo()), step.number);
    EXPECT_EQ(ListView_GetNextItem(form_->DBGrid1.Handle(), -1, LVNI_SELECTED),
              std::stoi(step.number) - 1);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_TRUE(form_->Edit_XingMing.Text().empty());  // the buttons fill no editor
}

TEST_F(RecordListing, AnEmptyBookListsNoRowAndNavigationWritesMinusOne) {
  Press(form_->Button_Refresh);
  EXPECT_EQ(Panel(0), "共0条信息");
  EXPECT_EQ(form_->DBGrid1.ColumnCount(), 11);
  EXPECT_EQ(ListView_GetItemCount(form_->DBGrid1.Handle()), 1);  // the blank row
  for (toolkit::Button* button :
       {&form_->Button_First, &form_->Button_Prior, &form_->Button_Next, &form_->Button_Last}) {
    form_->StatusBar1.SetPanelText(1, "");
    Press(*button);
    EXPECT_EQ(Panel(1), "-1");
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(RecordListing, TheWheelMovesOneRowPerMessageAndLeavesThePanelAlone) {
  StoreNames({"甲", "乙", "丙", "丁"});
  Press(form_->Button_Refresh);
  form_->StatusBar1.SetPanelText(1, "9");
  const struct {
    short delta;
    int recNo;
  } turns[] = {{-120, 2}, {-360, 3}, {-1, 4}, {-120, 4}, {120, 3}, {0, 2}, {720, 1}, {1, 1}};
  for (const auto& turn : turns) {
    Wheel(turn.delta);
    EXPECT_EQ(form_->ADOQuery1.RecNo(), turn.recNo) << "delta " << turn.delta;
  }
  EXPECT_EQ(Panel(1), "9");
  EXPECT_TRUE(form_->Edit_XingMing.Text().empty());
  // Other messages still reach the grid.
  EXPECT_EQ(ListView_GetItemCount(form_->DBGrid1.Handle()), 4);
}

TEST_F(RecordListing, NavigationAndTheWheelOnAClosedListingReportTheClosedDataSet) {
  StoreNames({"张三"});  // the insert leaves the listing closed
  ASSERT_FALSE(form_->ADOQuery1.Active());
  Press(form_->Button_Next);
  Wheel(-120);
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  for (const auto& box : boxes_.Boxes()) {
    EXPECT_EQ(box.text, "当前没有列出记录,请点\"刷\"重新列出.");
    EXPECT_EQ(box.caption, "Vorenta");
    EXPECT_TRUE(box.flags & MB_ICONERROR);
  }
  // The next listing mends it.
  Press(form_->Button_Refresh);
  Press(form_->Button_Next);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(Panel(1), "1");
}

TEST_F(RecordListing, AListingThatCannotOpenGoesToTheErrorReportAndKeepsTheCount) {
  StoreNames({"张三"});
  Press(form_->Button_Refresh);
  // A wrong database password: the next use of the connection fails.
  form_->ADOConnection1.SetConnectionString(
      storage::BookConnectionString(toolkit::Seams().programFolder(), "wrong-password"));
  FillEditors("kept");
  Press(form_->Button_Refresh);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_TRUE(boxes_.Boxes()[0].flags & MB_ICONERROR);
  EXPECT_EQ(Panel(0), "共1条信息");
  EXPECT_FALSE(form_->ADOQuery1.Active());
  EXPECT_EQ(ListView_GetItemCount(form_->DBGrid1.Handle()), 0);
  EXPECT_EQ(form_->Edit_XingMing.Text(), "kept");
}

}  // namespace
}  // namespace vorenta::ui
