// The settings tab's maintenance commands on a real book: compaction with its
// notices, and the clearing of all data behind its confirmation.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/win/ui/RecordsFixture.h"

namespace vorenta::ui {
namespace {

using Texts = std::vector<std::string>;

constexpr char kCompacted[] = "数据库压缩完成.";
constexpr char kClearQuestion[] = "您真的要删除数据库中所有的记录吗?";

class Maintenance : public RecordsTab {
 protected:
  std::string LoginPassword() {
    storage::TADOQuery& q = form_->ADOQuery_Pass;
    q.Close();
    q.SetSQL("Select 密码 from Pass");
    q.Open();
    return crypto::DecryptFromHex(q.Fields(0).AsString(), "kex");
  }
  std::uintmax_t BookSize() const { return std::filesystem::file_size(folder_.Path() / L"_.udb"); }
};

TEST_F(Maintenance, CompactingTwiceKeepsEveryRecordAndThePassword) {
  for (int i = 0; i < 30; ++i)
    Store({.fenLei = "朋友",
           .xingMing = "姓名" + std::to_string(i),
           .beiZhu = std::string(2000, 'x')});
  form_->ADOQuery1.SetSQL("DELETE FROM data WHERE 姓名 = ?");
  form_->ADOQuery1.Parameters()[0].SetText("姓名7");
  form_->ADOQuery1.ExecSQL();
  const Texts names = StoredNames();
  ASSERT_EQ(names.size(), 29u);
  const auto size = BookSize();

  Press(form_->Button11);
  EXPECT_FALSE(form_->ADOConnection1.Connected());  // opens again on the next use
  EXPECT_LT(BookSize(), size);
  Press(form_->Button11);
  EXPECT_EQ(BoxTexts(), (Texts{kCompacted, kCompacted}));
  EXPECT_EQ(StoredNames(), names);
  EXPECT_EQ(LoginPassword(), "abc123");
  EXPECT_FALSE(folder_.Exists(std::string("_.udb") + storage::kCompactedSuffix));
}

TEST_F(Maintenance, ClearingAsksFirstAndNoKeepsEverything) {
  StoreNames({"张三"});
  testing::BoxRecorder no(IDNO);
  Press(form_->Button9);
  ASSERT_EQ(no.Boxes().size(), 1u);
  EXPECT_EQ(no.Boxes()[0].text, kClearQuestion);
  EXPECT_EQ(no.Boxes()[0].caption, "警告");
  EXPECT_EQ(no.Boxes()[0].flags & (MB_YESNO | MB_ICONWARNING | MB_TOPMOST),
            static_cast<unsigned>(MB_YESNO | MB_ICONWARNING | MB_TOPMOST));
  EXPECT_EQ(StoredNames(), Texts{"张三"});
}

TEST_F(Maintenance, ClearingAnsweredYesEmptiesTheBookAndKeepsThePassword) {
  StoreNames({"张三", "李四"});
  Press(form_->Button_Refresh);
  ASSERT_EQ(ListedNames(), (Texts{"张三", "李四"}));
  form_->Edit_XingMing.SetText("张三");  // as a click on a row leaves it
  form_->Edit_BianHao.SetText("1");
  testing::BoxRecorder yes(IDYES);
  Press(form_->Button9);
  EXPECT_EQ(yes.Boxes().size(), 1u);       // the question, and no notice after it
  EXPECT_TRUE(form_->ADOQuery1.Active());  // listed afresh, with no records
  EXPECT_EQ(ListedNames(), Texts{});
  EXPECT_EQ(Panel(0), "共0条信息");
  EXPECT_EQ(form_->Edit_XingMing.Text(), "");
  EXPECT_EQ(form_->Edit_BianHao.Text(), "");
  EXPECT_EQ(StoredNames(), Texts{});
  EXPECT_EQ(LoginPassword(), "abc123");
}

// Books the fixture's start cannot use.
class MaintenanceWithoutAUsableBook : public ::testing::Test {
 protected:
  Texts BoxTexts() const {
    Texts texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }
  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_{IDYES};
};

TEST_F(MaintenanceWithoutAUsableBook, CompactionThatFailsSaysSoAndLeavesTheBook) {
  storage::CreateBook(toolkit::Narrow((folder_.Path() / L"_.udb").wstring()),
                      {.databasePassword = "the book's", .passwordCipherHex = ""});
  const std::string before = folder_.Read("_.udb");
  TForm1 form{settings::Settings{}};  // with another database password
  testing::ClickControl(form.Button11);
  EXPECT_EQ(BoxTexts(), Texts{"数据库压缩失败."});
  EXPECT_EQ(folder_.Read("_.udb"), before);
}

TEST_F(MaintenanceWithoutAUsableBook, CompactionWithoutABookSaysSo) {
  folder_.Write("_.udb", "present");
  TForm1 form{settings::Settings{}};
  std::filesystem::remove(folder_.Path() / L"_.udb");
  testing::ClickControl(form.Button11);
  EXPECT_EQ(BoxTexts(), Texts{"没有发现数据库\"_.udb\"文件."});
  EXPECT_FALSE(folder_.Exists("_.udb"));
}

TEST_F(MaintenanceWithoutAUsableBook, ClearingAForeignFileSaysNothingAndStopsThere) {
  folder_.Write("_.udb", "not a Jet file");
  TForm1 form{settings::Settings{}};
  form.Edit_XingMing.SetText("张三");
  testing::ClickControl(form.Button9);
  EXPECT_EQ(BoxTexts(), Texts{kClearQuestion});
  EXPECT_EQ(form.Edit_XingMing.Text(), "张三");  // the later steps did not run
  EXPECT_EQ(form.StatusBar1.PanelText(0), "");
  EXPECT_EQ(folder_.Read("_.udb"), "not a Jet file");
}

}  // namespace
}  // namespace vorenta::ui
