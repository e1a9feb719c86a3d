// The search row: a keyword in the chosen column, the category filter on
// every change of the filter box's text, their counts, and the full listing
// after a miss.
#include "tests/win/ui/RecordsFixture.h"

namespace vorenta::ui {
namespace {

using Texts = std::vector<std::string>;

class SearchAndFilter : public RecordsTab {
 protected:
  SearchAndFilter() {
    Store({.fenLei = "QQ帐号", .xingMing = "张三", .qq = "10001", .beiZhu = "老同学\r\n住在北京"});
    Store({.fenLei = "网站帐号", .xingMing = "李四", .qq = "", .youXiang = "li@example.com"});
    Store({.fenLei = "朋友", .xingMing = "张小明", .qq = "30003", .beiZhu = "100%可靠"});
    Store({.fenLei = "银行帐号", .xingMing = "王五", .qq = "40004"});
    Press(form_->Button_Refresh);
  }
  void Search(const std::string& column, const std::string& keyword) {
    form_->ComboBoxSeachClass.SetText(column);
    form_->searchkeyword.SetText(keyword);
    Press(form_->Button_Search);
  }
  // The user types into the filter box: every change of its text fires.
  void TypeFilter(const std::string& text) {
    form_->ComboBoxClass.SetText(text);
    SendMessageW(GetParent(form_->ComboBoxClass.Handle()), WM_COMMAND,
                 MAKEWPARAM(form_->ComboBoxClass.Id(), CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(form_->ComboBoxClass.Handle()));
  }
  const Texts kAll = {"张三", "李四", "张小明", "王五"};
};

TEST_F(SearchAndFilter, SearchListsTheMatchesInTheChosenColumn) {
  struct Case {
    const char* column;
    const char* keyword;
    Texts found;
  };
  const Case cases[] = {
      {"姓名", "张", {"张三", "张小明"}},
      {"备注", "北京", {"张三"}},                         // anywhere inside the notes, across lines
      {"QQ", "_", {"张三", "张小明", "王五"}},            // one character at least
      {"备注", "%", {"张三", "李四", "张小明", "王五"}},  // wildcards keep their meaning
      {"备注", "同_", {"张三"}},
      {"备注", "0[%]", {"张小明"}},
      {"邮箱", "EXAMPLE", {"李四"}},               // letter case aside
      {"分类", "帐号", {"张三", "李四", "王五"}},  // a column not offered, but one of data's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + c.keyword);
    Search(c.column, c.keyword);
    EXPECT_EQ(ListedNames(), c.found);
    EXPECT_EQ(Panel(0), "关于" + std::string(c.keyword) + "的信息,共搜索到" +
                            std::to_string(c.found.size()) + "条");
    EXPECT_EQ(form_->searchkeyword.Text(), "");
    EXPECT_FALSE(form_->DBGrid1.Column(10).visible);
    EXPECT_EQ(form_->DBGrid1.Column(2).width, 100);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(SearchAndFilter, AMissSaysSoAndListsEverythingWhileThePanelKeepsTheCount) {
  ClickRow(1);
  Press(form_->Button_Next);
  // Right after the start the hint text is the keyword.
  Press(form_->Button_Search);
  EXPECT_EQ(BoxTexts(), Texts{"对不起没有找到相关信息！"});
  EXPECT_EQ(Panel(0), "关于请输入搜索关键词的信息,共搜索到0条");
  EXPECT_EQ(ListedNames(), kAll);
  EXPECT_EQ(form_->DBGrid1.Column(6).visible, false);
  // The editors and the record number stay.
  EXPECT_EQ(form_->Edit_XingMing.Text(), "李四");
  EXPECT_EQ(Panel(1), "3");
}

TEST_F(SearchAndFilter, AnEmptyKeywordOrAForeignColumnIsRefusedAndChangesNothing) {
  Search("姓名", "张");
  const Texts shown = ListedNames();
  const std::string panel = Panel(0);
  struct Case {
    const char* column;
    const char* keyword;
    const char* message;
  };
  const Case cases[] = {
      {"姓名", "", "请输入搜索关键词！"},
      {"", "张", "请从列表中选择要搜索的字段."},
      {"姓名 ", "张", "请从列表中选择要搜索的字段."},
      {"[姓名]", "张", "请从列表中选择要搜索的字段."},
      {"qq", "1", "请从列表中选择要搜索的字段."},
      {"姓名 like ? or 1", "张", "请从列表中选择要搜索的字段."},
      {"姓名' --", "张", "请从列表中选择要搜索的字段."},
      {"密码", "1", "请从列表中选择要搜索的字段."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    const size_t before = boxes_.Boxes().size();
    Search(c.column, c.keyword);
    ASSERT_EQ(boxes_.Boxes().size(), before + 1);
    EXPECT_EQ(boxes_.Boxes().back().text, c.message);
    EXPECT_EQ(ListedNames(), shown);
    EXPECT_EQ(Panel(0), panel);
    EXPECT_EQ(form_->searchkeyword.Text(), c.keyword);
  }
}

TEST_F(SearchAndFilter, ClicksInTheKeywordBoxEmptyIt) {
  form_->searchkeyword.SetText("typed");
  form_->searchkeyword.onClick();
  EXPECT_EQ(form_->searchkeyword.Text(), "");
  form_->searchkeyword.SetText("typed");
  form_->searchkeyword.onDblClick();
  EXPECT_EQ(form_->searchkeyword.Text(), "");
  // A real click on the box.
  form_->searchkeyword.SetText("typed");
  SendMessageW(form_->searchkeyword.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(form_->searchkeyword.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(form_->searchkeyword.Text(), "");
}

TEST_F(SearchAndFilter, TheFilterListsACategoryOnEveryChangeOfItsText) {
  TypeFilter("帐号");  // the ending of the six defaults
  EXPECT_EQ(ListedNames(), (Texts{"张三", "李四", "王五"}));
  EXPECT_EQ(Panel(0), "帐号分类下共有3条");
  EXPECT_EQ(form_->ComboBoxClass.Text(), "帐号");
  // Picking an item from the list.
  form_->ComboBoxClass.SetItemIndex(0);  // "网站帐号"
  SendMessageW(GetParent(form_->ComboBoxClass.Handle()), WM_COMMAND,
               MAKEWPARAM(form_->ComboBoxClass.Id(), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(form_->ComboBoxClass.Handle()));
  EXPECT_EQ(ListedNames(), Texts{"李四"});
  EXPECT_EQ(Panel(0), "网站帐号分类下共有1条");
  EXPECT_TRUE(boxes_.Boxes().empty());
  // Typing a name letter by letter: each text that matches nothing says so.
  for (const char* text : {"朋", "朋x"}) TypeFilter(text);
  EXPECT_EQ(BoxTexts(), Texts{"对不起该分类下还没有信息"});
  EXPECT_EQ(Panel(0), "朋x分类下共有0条");
  EXPECT_EQ(ListedNames(), kAll);
  // An emptied box changes nothing.
  Search("姓名", "王");
  TypeFilter("");
  EXPECT_EQ(ListedNames(), Texts{"王五"});
  EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(SearchAndFilter, ADatabaseErrorGoesToTheErrorReportAndLeavesTheGridEmpty) {
  form_->ADOConnection1.SetConnectionString(
      storage::BookConnectionString(toolkit::Seams().programFolder(), "wrong-password"));
  Search("姓名", "张");
  TypeFilter("帐号");
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  for (const auto& box : boxes_.Boxes()) EXPECT_TRUE(box.flags & MB_ICONERROR);
  EXPECT_FALSE(form_->ADOQuery1.Active());
  EXPECT_EQ(form_->DBGrid1.ColumnCount(), 0);
}

}  // namespace
}  // namespace vorenta::ui
