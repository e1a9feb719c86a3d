// The editor panel: a grid click fills it, "添加" stores a new record,
// "修改" writes back over the clicked one and returns to its row, "删除"
// removes the listing's current row after asking.
#include "tests/win/ui/RecordsFixture.h"

namespace vorenta::ui {
namespace {

using Texts = std::vector<std::string>;

class RecordEditing : public RecordsTab {
 protected:
  RecordEditing() {
    Store({.fenLei = "朋友", .xingMing = "张三", .qq = "10001", .beiZhu = "第一行\r\n第二行"});
    Store({.fenLei = "同事", .xingMing = "李四", .qq = "20002", .youXiang = "li@example.com"});
    StoreNames({"王五", "赵六", "钱七"});
    Press(form_->Button_Refresh);
  }
  std::string Key(int row) const { return form_->ADOQuery1.FieldOfRow(row, 0).AsString(); }
};

TEST_F(RecordEditing, AClickCopiesTheElevenFieldsAndTheRowNumber) {
  ClickRow(1);
  EXPECT_EQ(EditorTexts(),
            (Texts{Key(1), "同事", "李四", "20002", "", "", "", "", "li@example.com", "", ""}));
  EXPECT_EQ(Panel(1), "2");
  ClickRow(0);
  EXPECT_EQ(form_->Memo_BeiZhu.Text(), "第一行\r\n第二行");
  EXPECT_EQ(Panel(1), "1");
  // Navigation moves the row but leaves the editors.
  Press(form_->Button_Last);
  EXPECT_EQ(form_->Edit_XingMing.Text(), "张三");
}

TEST_F(RecordEditing, AClickOnTheBlankRowOfAnEmptyListingEmptiesTheEditors) {
  form_->ADOQuery1.SetSQL("DELETE FROM data");
  form_->ADOQuery1.ExecSQL();
  Press(form_->Button_Refresh);
  Type({.fenLei = "x", .xingMing = "y", .beiZhu = "z"});
  form_->Edit_BianHao.SetText("5");
  ClickRow(0);
  EXPECT_EQ(EditorTexts(), Texts(11, ""));
  EXPECT_EQ(Panel(1), "-1");
  Press(form_->Button2);
  EXPECT_EQ(BoxTexts(), Texts{"不可编辑"});
}

TEST_F(RecordEditing, TheChecksRunInOrderAndChangeNothing) {
  struct Case {
    const char* name;
    bool chosen;
    RecordTexts typed;
    toolkit::Button TForm1::*button;
    const char* message;
  };
  const Case cases[] = {
      {"modify without a choice",
       false,
       {.fenLei = "a", .xingMing = "b"},
       &TForm1::Button2,
       "不可编辑"},
      {"modify without a category", true, {.xingMing = "b"}, &TForm1::Button2, "请选择分类."},
      {"modify without a name", true, {.fenLei = "a"}, &TForm1::Button2, "请填写姓名."},
      {"add without anything", false, {}, &TForm1::Button1, "请选择分类."},
      {"add without a name", true, {.fenLei = "a", .qq = "1"}, &TForm1::Button1, "请填写姓名."},
  };
  const auto before = StoredRecords();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Press(form_->Button_Refresh);
    if (c.chosen) ClickRow(2);
    Type(c.typed);
    const Texts shown = EditorTexts();
    const size_t boxesBefore = boxes_.Boxes().size();
    Press((*form_).*c.button);
    ASSERT_EQ(boxes_.Boxes().size(), boxesBefore + 1);
    EXPECT_EQ(boxes_.Boxes().back().text, c.message);
    EXPECT_EQ(boxes_.Boxes().back().flags, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(EditorTexts(), shown);
    EXPECT_TRUE(form_->ADOQuery1.Active());
  }
  EXPECT_EQ(StoredRecords(), before);
}

TEST_F(RecordEditing, AddStoresTheTextsAsTypedAndListsAgain) {
  ClickRow(0);  // a chosen record stays as it was
  const RecordTexts typed = {.fenLei = "新分类 ",
                             .xingMing = "O'Brien \"50%\"",
                             .qq = "_%",
                             .diZhi = "北京",
                             .beiZhu = "一\r\n二\r\n'; DROP TABLE data; --"};
  Type(typed);
  Press(form_->Button1);
  EXPECT_EQ(BoxTexts(), Texts{"添加成功."});
  const auto stored = StoredRecords();
  ASSERT_EQ(stored.size(), 6u);
  EXPECT_EQ(stored[0][1], "张三");
  EXPECT_EQ(stored[5], (Texts{"新分类 ", "O'Brien \"50%\"", "_%", "", "", "", "北京", "", "",
                              "一\r\n二\r\n'; DROP TABLE data; --"}));
  EXPECT_EQ(Panel(0), "共6条信息");
  EXPECT_EQ(EditorTexts(), Texts(11, ""));
  // The category typed is not added to the list.
  EXPECT_EQ(form_->Edit_FenLei.Items().size(), 6u);
  // With only the two required texts, the other eight are empty texts, not nulls.
  Type({.fenLei = "a", .xingMing = "b"});
  Press(form_->Button1);
  storage::TADOQuery q(form_->ADOConnection1);
  q.SetSQL("Select QQ,备注 from data where 姓名 = ?");
  q.Parameters()[0].SetText("b");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_FALSE(q.Fields(0).IsNull());
  EXPECT_FALSE(q.Fields(1).IsNull());
}

TEST_F(RecordEditing, ModifyWritesTheClickedRecordAndReturnsToItsRow) {
  ClickRow(3);  // 赵六, the fourth row
  form_->Edit_XingMing.SetText("赵六六");
  form_->Memo_BeiZhu.SetText("改过\r\n了");
  Press(form_->Button2);
  EXPECT_EQ(BoxTexts(), Texts{"修改成功."});
  EXPECT_EQ(StoredNames(), (Texts{"张三", "李四", "王五", "赵六六", "钱七"}));
  EXPECT_EQ(StoredRecords()[3][9], "改过\r\n了");
  EXPECT_EQ(form_->ADOQuery1.RecNo(), 4);
  EXPECT_EQ(Panel(0), "共5条信息");
  EXPECT_EQ(EditorTexts(), Texts(11, ""));
  // A second modify needs a new click.
  Press(form_->Button2);
  EXPECT_EQ(BoxTexts().back(), "不可编辑");
}

TEST_F(RecordEditing, ModifyOfALaterRowThanTheListingNowHoldsStopsAtTheLastRow) {
  ClickRow(4);  // 钱七, the fifth row
  // Two others go meanwhile, behind the window's back.
  form_->ADOConnection1.Book();
  storage::TADOQuery q(form_->ADOConnection1);
  for (const char* name : {"张三", "李四"}) {
    q.SetSQL("DELETE FROM data WHERE 姓名 = ?");
    q.Parameters()[0].SetText(name);
    q.ExecSQL();
  }
  form_->Edit_QQ.SetText("77");
  Press(form_->Button2);
  EXPECT_EQ(BoxTexts(), Texts{"修改成功."});
  EXPECT_EQ(form_->ADOQuery1.RecNo(), 3);  // the last of three
  EXPECT_EQ(form_->ADOQuery1.Fields(3).AsString(), "77");
}

TEST_F(RecordEditing, ModifyOfARecordDeletedSinceTheClickSaysSoAndKeepsTheTexts) {
  ClickRow(1);
  const std::string key = form_->Edit_BianHao.Text();
  storage::TADOQuery q(form_->ADOConnection1);
  q.SetSQL("DELETE FROM data WHERE 编号 = ?");
  q.Parameters()[0].SetInteger(std::stoi(key));
  ASSERT_EQ(q.ExecSQL(), 1u);
  form_->Edit_XingMing.SetText("李四改");
  Press(form_->Button2);
  EXPECT_EQ(BoxTexts(), Texts{"该记录已不存在,修改未保存."});
  EXPECT_EQ(StoredNames(), (Texts{"张三", "王五", "赵六", "钱七"}));
  EXPECT_EQ(Panel(0), "共4条信息");
  EXPECT_EQ(ListedNames(), StoredNames());
  // The typed texts stay for "添加"; the record is no longer chosen.
  EXPECT_EQ(form_->Edit_XingMing.Text(), "李四改");
  EXPECT_EQ(form_->Edit_BianHao.Text(), "");
}

TEST_F(RecordEditing, ARefusedUpdateGoesToTheErrorReportAndKeepsTheTexts) {
  ClickRow(0);
  const std::string tooLong(300, 'x');  // 地址 holds 255 characters
  form_->Edit_DiZhi.SetText(tooLong);
  Press(form_->Button2);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_TRUE(boxes_.Boxes()[0].flags & MB_ICONERROR);
  EXPECT_EQ(boxes_.Boxes()[0].text, "\"地址\"的内容太长,请删减后再试.");
  EXPECT_NE(folder_.Read("Vorenta.log").find("jet TextTooLong: The field '地址' is too small"),
            std::string::npos);
  EXPECT_EQ(form_->Edit_DiZhi.Text(), tooLong);
  EXPECT_FALSE(form_->ADOQuery1.Active());
  EXPECT_EQ(ListView_GetItemCount(form_->DBGrid1.Handle()), 0);
  EXPECT_EQ(StoredRecords()[0][6], "");
}

TEST_F(RecordEditing, DeleteRemovesTheCurrentRowAfterAYes) {
  ClickRow(0);
  Press(form_->Button_Next);  // the current row, whatever the editors show
  boxes_.SetAnswer(IDYES);
  Press(form_->Button3);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "您真的要删除该记录吗?");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "警告");
  EXPECT_EQ(boxes_.Boxes()[0].flags & (MB_YESNO | MB_ICONWARNING | MB_TOPMOST),
            static_cast<unsigned>(MB_YESNO | MB_ICONWARNING | MB_TOPMOST));
  EXPECT_EQ(StoredNames(), (Texts{"张三", "王五", "赵六", "钱七"}));
  EXPECT_EQ(ListedNames(), StoredNames());
  EXPECT_EQ(EditorTexts(), Texts(11, ""));
  EXPECT_EQ(Panel(0), "共5条信息");  // not listed again
  EXPECT_EQ(Panel(1), "2");
  // Right after a listing, the first row goes.
  Press(form_->Button_Refresh);
  Press(form_->Button3);
  EXPECT_EQ(StoredNames(), (Texts{"王五", "赵六", "钱七"}));
}

TEST_F(RecordEditing, DeleteAnsweredNoChangesNothingAndAClosedListingIsQuiet) {
  ClickRow(2);
  const Texts shown = EditorTexts();
  boxes_.SetAnswer(IDNO);
  Press(form_->Button3);
  EXPECT_EQ(StoredNames().size(), 5u);
  EXPECT_EQ(EditorTexts(), shown);
  // On a closed listing the delete's error is dropped without a word.
  boxes_.SetAnswer(IDYES);
  form_->ADOQuery1.Close();
  Press(form_->Button3);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);  // the two questions only
  EXPECT_EQ(StoredNames().size(), 5u);
}

}  // namespace
}  // namespace vorenta::ui
