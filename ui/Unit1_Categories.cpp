// The category buttons beside the category box: "+" adds the box's text to
// the category list, "-" removes the item chosen from it. Each change is
// written to "class.dat" at once and the filter box reloaded from there.
#include <algorithm>
#include <string>

#include "records/CategoryFile.h"
#include "storage/jet/Names.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Seams.h"
#include "ui/Unit1.h"

namespace vorenta::ui {

void TForm1::SaveCategoryList() {
  const std::string path = toolkit::Seams().programFolder() + "class.dat";
  records::SaveCategoryFile(path, Edit_FenLei.Items());
  ComboBoxClass.SetItems(records::LoadCategoryFile(path));
}

void TForm1::Button_Edit_FenLei_addClick() {
  const std::string category = Edit_FenLei.Text();
  if (category.empty()) {
    toolkit::ShowMessage("请填写分类.");
    return;
  }
  std::vector<std::string> items = Edit_FenLei.Items();
  // Letter case aside, as the book itself compares texts.
  if (std::any_of(items.begin(), items.end(),
                  [&](const std::string& item) { return jet::NamesEqual(item, category); })) {
    toolkit::ShowMessage("该分类已经存在.");
    return;
  }
  items.push_back(category);
  Edit_FenLei.SetItems(items);
  SaveCategoryList();
  toolkit::ShowMessage("新分类添加成功.");
  Edit_FenLei.SetText("");
}

void TForm1::Button_Edit_FenLei_DelClick() {
  if (Edit_FenLei.Text().empty()) {
    toolkit::ShowMessage("请选择要删除的分类.");
    return;
  }
  if (!toolkit::ConfirmWarning("您真的要删除该分类吗?")) return;
  // Only an item chosen from the list goes; the text typed into the box
  // chooses none.
  if (const int chosen = Edit_FenLei.ItemIndex(); chosen >= 0) {
    std::vector<std::string> items = Edit_FenLei.Items();
    items.erase(items.begin() + chosen);
    Edit_FenLei.SetItems(items);
  }
  SaveCategoryList();
  Button_ClearAllEdit.Click();
}

}  // namespace vorenta::ui
