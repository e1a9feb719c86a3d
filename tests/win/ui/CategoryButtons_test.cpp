// The "+" and "-" beside the category box: the list changes, "class.dat"
// is rewritten at once, and the filter box is reloaded from the file.
#include <filesystem>

#include "records/CategoryFile.h"
#include "tests/win/ui/RecordsFixture.h"
#include "text/RegularFile.h"

namespace vorenta::ui {
namespace {

using Items = std::vector<std::string>;

class CategoryButtons : public RecordsTab {
 protected:
  Items FileItems() const { return records::ParseCategoryText(folder_.Read("class.dat")); }
  Items WithDefaults(const Items& more) const {
    Items items = records::DefaultCategories();
    items.insert(items.end(), more.begin(), more.end());
    return items;
  }
};

TEST_F(CategoryButtons, AddAppendsToTheFileAndBothListsAndEmptiesOnlyTheCategoryBox) {
  form_->Edit_XingMing.SetText("张三");
  for (const char* category : {"客户", " 供应商 "}) {  // blanks belong to the category
    form_->Edit_FenLei.SetText(category);
    Press(form_->Button_Edit_FenLei_add);
  }
  EXPECT_EQ(BoxTexts(), (Items{"新分类添加成功.", "新分类添加成功."}));
  const Items expected = WithDefaults({"客户", " 供应商 "});
  EXPECT_EQ(FileItems(), expected);
  EXPECT_EQ(folder_.Read("class.dat"), records::FormatCategoryText(expected));
  EXPECT_EQ(form_->Edit_FenLei.Items(), expected);
  EXPECT_EQ(form_->ComboBoxClass.Items(), expected);
  EXPECT_EQ(form_->Edit_FenLei.Text(), "");
  EXPECT_EQ(form_->Edit_XingMing.Text(), "张三");
  EXPECT_FALSE(std::filesystem::exists(text::TemporaryBeside(folder_.Path() / L"class.dat")));
}

TEST_F(CategoryButtons, AnEmptyTextAndADuplicateAreRefused) {
  const std::string before = folder_.Read("class.dat");
  const struct {
    const char* text;
    const char* message;
  } cases[] = {{"", "请填写分类."}, {"qq帐号", "该分类已经存在."}, {"网站帐号", "该分类已经存在."}};
  for (const auto& c : cases) {
    form_->Edit_FenLei.SetText(c.text);
    Press(form_->Button_Edit_FenLei_add);
    EXPECT_EQ(BoxTexts().back(), c.message) << c.text;
    EXPECT_EQ(form_->Edit_FenLei.Text(), c.text);
  }
  EXPECT_EQ(folder_.Read("class.dat"), before);
  EXPECT_EQ(form_->Edit_FenLei.Items(), records::DefaultCategories());
}

TEST_F(CategoryButtons, DeleteRemovesTheChosenItemAfterAYesAndClearsThePanel) {
  form_->Edit_FenLei.SetItemIndex(3);  // "QQ帐号", chosen from the list
  form_->Edit_XingMing.SetText("张三");
  form_->ComboBoxClass.SetText("帐号");
  boxes_.SetAnswer(IDNO);
  Press(form_->Button_Edit_FenLei_Del);
  EXPECT_EQ(form_->Edit_FenLei.Items(), records::DefaultCategories());
  EXPECT_EQ(form_->Edit_XingMing.Text(), "张三");

  boxes_.SetAnswer(IDYES);
  Press(form_->Button_Edit_FenLei_Del);
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(boxes_.Boxes()[1].text, "您真的要删除该分类吗?");
  EXPECT_EQ(boxes_.Boxes()[1].caption, "警告");
  const Items expected = {"网站帐号", "论坛帐号", "邮箱帐号", "银行帐号", "游戏帐号"};
  EXPECT_EQ(form_->Edit_FenLei.Items(), expected);
  EXPECT_EQ(FileItems(), expected);
  EXPECT_EQ(form_->ComboBoxClass.Items(), expected);
  EXPECT_EQ(form_->Edit_FenLei.Text(), "");
  EXPECT_EQ(form_->Edit_XingMing.Text(), "");
  EXPECT_EQ(form_->ComboBoxClass.Text(), "");
}

TEST_F(CategoryButtons, DeleteWithATypedTextRemovesNothingButStillRewritesAndClears) {
  folder_.Write("class.dat", "a\nb");  // another editor's line ends
  boxes_.SetAnswer(IDYES);
  form_->Edit_FenLei.SetItems({"a", "b"});
  form_->Edit_FenLei.SetText("a");  // typed, not chosen
  form_->Edit_QQ.SetText("1");
  Press(form_->Button_Edit_FenLei_Del);
  EXPECT_EQ(form_->Edit_FenLei.Items(), (Items{"a", "b"}));
  EXPECT_EQ(folder_.Read("class.dat"), "a\r\nb\r\n");
  EXPECT_EQ(form_->Edit_QQ.Text(), "");
  // And an empty box asks for a choice first.
  Press(form_->Button_Edit_FenLei_Del);
  EXPECT_EQ(BoxTexts().back(), "请选择要删除的分类.");
}

TEST_F(CategoryButtons, AFailedWriteKeepsTheOldFileAndGoesToTheErrorReport) {
  const std::string before = folder_.Read("class.dat");
  // Something in the way of the file written beside it.
  std::filesystem::create_directory(text::TemporaryBeside(folder_.Path() / L"class.dat"));
  form_->Edit_FenLei.SetText("客户");
  Press(form_->Button_Edit_FenLei_add);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_TRUE(boxes_.Boxes()[0].flags & MB_ICONERROR);
  EXPECT_NE(boxes_.Boxes()[0].text.find("class.dat"), std::string::npos);
  EXPECT_EQ(folder_.Read("class.dat"), before);
  EXPECT_EQ(form_->ComboBoxClass.Items(), records::DefaultCategories());
  // The box's own list keeps the change for this run.
  EXPECT_EQ(form_->Edit_FenLei.Items(), WithDefaults({"客户"}));
  EXPECT_EQ(form_->Edit_FenLei.Text(), "客户");
}

}  // namespace
}  // namespace vorenta::ui
