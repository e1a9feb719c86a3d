// The main window's records tab: the listing of all records with its count,
// the grid's column layout, the navigation buttons and the wheel, the clear
// operation, and the editor panel's click, add, modify and delete.
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "records/RecordStatements.h"
#include "toolkit/Dialogs.h"
#include "ui/Unit1.h"

namespace vorenta::ui {
namespace {

// By position in record column order; the hidden ones keep a width of 60.
constexpr toolkit::DataGrid::ColumnLayout kGridColumnLayout[] = {
    {40, true},  {60, true},  {100, true}, {110, true}, {110, true}, {110, true},
    {60, false}, {120, true}, {60, false}, {60, false}, {60, false}};

constexpr char kRecordGoneMessage[] = "该记录已不存在,修改未保存.";

std::optional<int> DecimalNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The 编号 that a grid click put into the hidden key editor.
int RecordKey(const std::string& text) {
  const std::optional<int> key = DecimalNumber(text);
  if (!key) throw std::runtime_error("记录编号\"" + text + "\"无效.");
  return *key;
}

}  // namespace

void TForm1::ConnectRecordHandlers() {
  Button_Refresh.onClick = [this] { Button_RefreshClick(); };
  Button_ClearAllEdit.onClick = [this] { Button_ClearAllEditClick(); };
  Button_First.onClick = [this] { Button_FirstClick(); };
  Button_Prior.onClick = [this] { Button_PriorClick(); };
  Button_Next.onClick = [this] { Button_NextClick(); };
  Button_Last.onClick = [this] { Button_LastClick(); };
  DBGrid1.onCellClick = [this] { DBGrid1CellClick(); };
  Button1.onClick = [this] { Button1Click(); };
  Button2.onClick = [this] { Button2Click(); };
  Button3.onClick = [this] { Button3Click(); };
  Button_Edit_FenLei_add.onClick = [this] { Button_Edit_FenLei_addClick(); };
  Button_Edit_FenLei_Del.onClick = [this] { Button_Edit_FenLei_DelClick(); };
  Button_Search.onClick = [this] { Button_SearchClick(); };
  searchkeyword.onClick = [this] { searchkeywordClick(); };
  searchkeyword.onDblClick = [this] { searchkeywordDblClick(); };
  ComboBoxClass.onChange = [this] { ComboBoxClassChange(); };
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
  DBGrid1.SetColumnLayout(kGridColumnLayout);
}

void TForm1::WriteRecordNumber() { StatusBar1.SetPanelText(1, std::to_string(ADOQuery1.RecNo())); }

void TForm1::ListAllRecords() {
  OpenAllRecords();
  ApplyGridColumnLayout();
  StatusBar1.SetPanelText(0, "共" + std::to_string(ADOQuery1.RecordCount()) + "条信息");
  // Panel 1 keeps its number: a modify returns to that position afterwards.
}

void TForm1::Button_RefreshClick() {
  ListAllRecords();
  Button_ClearAllEdit.Click();
}

void TForm1::Button_ClearAllEditClick() {
  for (toolkit::Control* editor : RecordEditors()) editor->SetText("");
  ComboBoxClass.SetText("");  // its list stays, and an empty text filters nothing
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

std::array<toolkit::Control*, 11> TForm1::RecordEditors() {
  return {&Edit_BianHao,   &Edit_FenLei, &Edit_XingMing, &Edit_QQ,      &Edit_ShouJi, &Edit_DianHua,
          &Edit_ChuanZhen, &Edit_DiZhi,  &Edit_YouXiang, &Edit_WangZhi, &Memo_BeiZhu};
}

void TForm1::DBGrid1CellClick() {
  // By position: the listing's columns come in record column order. On the
  // blank row of an empty listing every field reads empty.
  const auto editors = RecordEditors();
  for (int position = 0; position < static_cast<int>(editors.size()); ++position)
    editors[static_cast<size_t>(position)]->SetText(ADOQuery1.Fields(position).AsString());
  WriteRecordNumber();
}

bool TForm1::RequiredEditorsFilled() {
  if (Edit_FenLei.Text().empty()) {
    toolkit::ShowMessage("请选择分类.");
    return false;
  }
  if (Edit_XingMing.Text().empty()) {
    toolkit::ShowMessage("请填写姓名.");
    return false;
  }
  return true;
}

void TForm1::BindEditorTexts() {
  const auto editors = RecordEditors();
  // Positions 1 to 10; the key is the book's to give.
  for (size_t position = 1; position < editors.size(); ++position)
    ADOQuery1.Parameters()[position - 1].SetText(editors[position]->Text());
}

void TForm1::Button1Click() {
  if (!RequiredEditorsFilled()) return;
  ADOQuery1.SetSQL(records::kInsertRecord);
  BindEditorTexts();
  ADOQuery1.ExecSQL();
  toolkit::ShowMessage("添加成功.");
  Button_ClearAllEdit.Click();
  Button_Refresh.Click();
}

void TForm1::Button2Click() {
  if (Edit_BianHao.Text().empty()) {
    toolkit::ShowMessage("不可编辑");
    return;
  }
  if (!RequiredEditorsFilled()) return;
  ADOQuery1.SetSQL(records::kUpdateRecord);
  BindEditorTexts();
  ADOQuery1.Parameters()[10].SetInteger(RecordKey(Edit_BianHao.Text()));
  if (ADOQuery1.ExecSQL() == 0) {
    // The record went since it was clicked: nothing was written. The typed
    // texts stay, so that "添加" can still store them as a new record.
    Edit_BianHao.SetText("");
    toolkit::ShowMessage(kRecordGoneMessage);
    ListAllRecords();
    return;
  }
  Button_ClearAllEdit.Click();
  toolkit::ShowMessage("修改成功.");
  Button_Refresh.Click();
  // Back to the same position; the listing left panel 1 as it was.
  ADOQuery1.MoveBy(DecimalNumber(StatusBar1.PanelText(1)).value_or(1) - 1);
}

void TForm1::Button3Click() {
  if (!toolkit::ConfirmWarning("您真的要删除该记录吗?")) return;
  try {
    ADOQuery1.Delete();
    Button_ClearAllEdit.Click();
  } catch (...) {
    // Deleting from an empty or closed listing does nothing visible.
  }
}

}  // namespace vorenta::ui
