// The main window's records tab: the listing of all records with its count,
// the grid's column layout, the navigation buttons and the wheel, and the
// clear operation of the editor panel.
#include <algorithm>
#include <iterator>
#include <string>

#include "records/RecordStatements.h"
#include "ui/Unit1.h"

namespace vorenta::ui {
namespace {

struct ColumnLayout {
  int width;
  bool visible;
};

// By position in record column order.
constexpr ColumnLayout kGridColumnLayout[] = {
    {40, true},  {60, true},   {100, true}, {110, true}, {110, true}, {110, true},
    {60, false}, {120, true},  {60, false}, {60, false}, {60, false}};

}  // namespace

void TForm1::ConnectRecordHandlers() {
  Button_Refresh.onClick = [this] { Button_RefreshClick(); };
  Button_ClearAllEdit.onClick = [this] { Button_ClearAllEditClick(); };
  Button_First.onClick = [this] { Button_FirstClick(); };
  Button_Prior.onClick = [this] { Button_PriorClick(); };
  Button_Next.onClick = [this] { Button_NextClick(); };
  Button_Last.onClick = [this] { Button_LastClick(); };
}

void TForm1::InstallGridWheelHook() {
  SavedGridWndProc = DBGrid1.WindowProc();
  DBGrid1.SetWindowProc([this](UINT message, WPARAM wParam, LPARAM lParam) {
    return DBGrid1WndProc(message, wParam, lParam);
  });
}

void TForm1::OpenAllRecords() {
  ADOQuery1.Close();
  ADOQuery1.SetSQL(records::kListingQuery);
  ADOQuery1.Open();
}

void TForm1::ApplyGridColumnLayout() {
  // The grid makes its columns afresh for every opened data set, with
  // widths of its own; a width the user dragged goes the same way.
  const int count = std::min<int>(DBGrid1.ColumnCount(), std::size(kGridColumnLayout));
  for (int column = 0; column < count; ++column) {
    const ColumnLayout& layout = kGridColumnLayout[column];
    DBGrid1.SetColumnWidth(column, layout.width);
    DBGrid1.SetColumnVisible(column, layout.visible);
  }
}

void TForm1::WriteRecordNumber() { StatusBar1.SetPanelText(1, std::to_string(ADOQuery1.RecNo())); }

void TForm1::Button_RefreshClick() {
  OpenAllRecords();
  ApplyGridColumnLayout();
  StatusBar1.SetPanelText(0, "共" + std::to_string(ADOQuery1.RecordCount()) + "条信息");
  // Panel 1 keeps its number: a modify returns to that position afterwards.
  Button_ClearAllEdit.Click();
}

void TForm1::Button_ClearAllEditClick() {
  toolkit::Control* editors[] = {&Edit_BianHao,   &Edit_FenLei,    &Edit_XingMing, &Edit_QQ,
                                 &Edit_ShouJi,    &Edit_DianHua,   &Edit_ChuanZhen, &Edit_DiZhi,
                                 &Edit_YouXiang,  &Edit_WangZhi,   &Memo_BeiZhu,   &ComboBoxClass};
  for (toolkit::Control* editor : editors) editor->SetText("");
}

void TForm1::Button_FirstClick() {
  ADOQuery1.First();
  WriteRecordNumber();
}

void TForm1::Button_PriorClick() {
  ADOQuery1.Prior();
  WriteRecordNumber();
}

void TForm1::Button_NextClick() {
  ADOQuery1.Next();
  WriteRecordNumber();
}

void TForm1::Button_LastClick() {
  ADOQuery1.Last();
  WriteRecordNumber();
}

LRESULT TForm1::DBGrid1WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_MOUSEWHEEL) return SavedGridWndProc(message, wParam, lParam);
  // One row per message, whatever the size of the turn; the grid itself
  // does not scroll.
  const auto delta = static_cast<short>(HIWORD(wParam));
  if (delta < 0)
    ADOQuery1.Next();
  else
    ADOQuery1.Prior();
  return 0;
}

}  // namespace vorenta::ui
