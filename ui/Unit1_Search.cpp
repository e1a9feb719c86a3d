// The search row of the records tab: a keyword in one chosen column, and
// the filter by category. Both narrow the grid's listing and say how many
// records they found; a miss is said in a box and answered with all records.
#include <optional>
#include <string>

#include "records/RecordStatements.h"
#include "toolkit/Dialogs.h"
#include "ui/Unit1.h"

namespace vorenta::ui {

void TForm1::OpenListing(const std::string& statement, const std::string& pattern) {
  ADOQuery1.Close();
  ADOQuery1.SetSQL(statement);
  ADOQuery1.Parameters()[0].SetText(pattern);
  ADOQuery1.Open();
}

void TForm1::Button_SearchClick() {
  // Until the user clears it, the hint text is the keyword.
  const std::string keyword = searchkeyword.Text();
  if (keyword.empty()) {
    toolkit::ShowMessage("请输入搜索关键词！");
    return;
  }
  // Only a column of the book's own list is searched: a typed name never
  // reaches the statement.
  const std::optional<std::string> query = records::SearchQuery(ComboBoxSeachClass.Text());
  if (!query) {
    toolkit::ShowMessage("请从列表中选择要搜索的字段.");
    return;
  }
  OpenListing(*query, records::ContainsPattern(keyword));
  const int found = ADOQuery1.RecordCount();
  StatusBar1.SetPanelText(0, "关于" + keyword + "的信息,共搜索到" + std::to_string(found) + "条");
  if (found == 0) {
    toolkit::ShowMessage("对不起没有找到相关信息！");
    OpenAllRecords();
  }
  ApplyGridColumnLayout();
  searchkeyword.SetText("");
}

void TForm1::searchkeywordClick() { searchkeyword.SetText(""); }

void TForm1::searchkeywordDblClick() { searchkeyword.SetText(""); }

void TForm1::ComboBoxClassChange() {
  const std::string category = ComboBoxClass.Text();
  if (category.empty()) return;
  OpenListing(records::kCategoryFilterQuery, records::ContainsPattern(category));
  const int found = ADOQuery1.RecordCount();
  StatusBar1.SetPanelText(0, category + "分类下共有" + std::to_string(found) + "条");
  if (found == 0) {
    toolkit::ShowMessage("对不起该分类下还没有信息");
    OpenAllRecords();
  }
  ApplyGridColumnLayout();
}

}  // namespace vorenta::ui
