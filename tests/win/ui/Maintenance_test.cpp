// The settings tab's maintenance commands on a real book: compaction with its
// notices, and the clearing of all data behind its confirmation.
#include <gtest/gtest.h>

#include <filesystem>

#include "crypto/Unit_DESCrypt.h"
#include "storage/jet/NewBook.h"
#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"

namespace vorenta::ui {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr char kCompacted[] = "数据库压缩完成.";
constexpr char kCompactionFailed[] = "数据库压缩失败.";

class Maintenance : public ::testing::Test {
 protected:
  void MakeBook() {
    jet::CreateBook(Book(), {.databasePassword = settings::Settings{}.DatabasePassword,
                             .passwordCipherHex = crypto::EncryptToHex("abc123", "kex")});
  }
  void Start(const settings::Settings& settings = {}) {
    form_ = std::make_unique<TForm1>(settings);
  }
  std::string Book() const { return toolkit::Narrow((folder_.Path() / L"_.udb").wstring()); }
  void AddRecord(const std::string& name, const std::string& notes) {
    storage::TADOQuery& q = form_->ADOQuery1;
    q.SetSQL("INSERT INTO data (分类,姓名,备注) VALUES (?,?,?)");
    q.Parameters()[0].SetText("朋友");
    q.Parameters()[1].SetText(name);
    q.Parameters()[2].SetText(notes);
    q.ExecSQL();
  }
  Rows Records() {
    storage::TADOQuery& q = form_->ADOQuery1;
    q.Close();
    q.SetSQL("Select 编号,分类,姓名,备注 from data");
    q.Open();
    Rows rows;
    for (q.First(); !q.Eof(); q.Next())
      rows.push_back({q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                      q.Fields(3).AsString()});
    return rows;
  }
  std::string LoginPassword() {
    storage::TADOQuery& q = form_->ADOQuery_Pass;
    q.Close();
    q.SetSQL("Select 密码 from Pass");
    q.Open();
    return crypto::DecryptFromHex(q.Fields(0).AsString(), "kex");
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
    return texts;
  }

  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_{IDYES};
  std::unique_ptr<TForm1> form_;
};

TEST_F(Maintenance, CompactingTwiceKeepsEveryRecordAndThePassword) {
  MakeBook();
  Start();
  for (int i = 0; i < 30; ++i) AddRecord("姓名" + std::to_string(i), std::string(2000, 'x'));
  form_->ADOQuery1.SetSQL("DELETE FROM data WHERE 姓名 = ?");
  form_->ADOQuery1.Parameters()[0].SetText("姓名7");
  form_->ADOQuery1.ExecSQL();
  const Rows before = Records();
  ASSERT_EQ(before.size(), 29u);
  const auto size = std::filesystem::file_size(folder_.Path() / L"_.udb");

  testing::ClickControl(form_->Button11);
  EXPECT_FALSE(form_->ADOConnection1.Connected());  // opens again on the next use
  EXPECT_FALSE(form_->ADOQuery1.Active());
  testing::ClickControl(form_->Button11);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kCompacted, kCompacted}));
  EXPECT_LE(std::filesystem::file_size(folder_.Path() / L"_.udb"), size);
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(LoginPassword(), "abc123");
  EXPECT_FALSE(folder_.Exists(std::string("_.udb") + storage::kCompactedSuffix));
}

TEST_F(Maintenance, CompactionThatFailsSaysSoAndLeavesTheBook) {
  MakeBook();
  const std::string before = folder_.Read("_.udb");
  settings::Settings wrong;
  wrong.DatabasePassword = "not the book's";
  Start(wrong);
  testing::ClickControl(form_->Button11);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCompactionFailed});
  EXPECT_EQ(folder_.Read("_.udb"), before);
}

TEST_F(Maintenance, CompactionWithoutABookSaysSo) {
  folder_.Write("_.udb", "present");
  Start();
  std::filesystem::remove(folder_.Path() / L"_.udb");
  testing::ClickControl(form_->Button11);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"没有发现数据库\"_.udb\"文件."});
  EXPECT_FALSE(folder_.Exists("_.udb"));
}

TEST_F(Maintenance, ClearingAsksFirstAndNoKeepsEverything) {
  MakeBook();
  Start();
  AddRecord("张三", "备注");
  const Rows before = Records();
  testing::BoxRecorder no(IDNO);
  testing::ClickControl(form_->Button9);
  ASSERT_EQ(no.Boxes().size(), 1u);
  EXPECT_EQ(no.Boxes()[0].text, "您真的要删除数据库中所有的记录吗?");
  EXPECT_EQ(no.Boxes()[0].caption, "警告");
  EXPECT_EQ(no.Boxes()[0].flags & (MB_YESNO | MB_ICONWARNING | MB_TOPMOST),
            static_cast<unsigned>(MB_YESNO | MB_ICONWARNING | MB_TOPMOST));
  EXPECT_EQ(Records(), before);
}

TEST_F(Maintenance, ClearingAnsweredYesEmptiesTheBookAndKeepsThePassword) {
  MakeBook();
  Start();
  for (const char* name : {"张三", "李四"}) AddRecord(name, "备注");
  testing::ClickControl(form_->Button_Refresh);
  ASSERT_EQ(form_->DBGrid1.VisibleRowCount(), 2);
  form_->Edit_XingMing.SetText("张三");  // as a click on a row leaves it
  form_->Edit_BianHao.SetText("1");
  testing::ClickControl(form_->Button9);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"您真的要删除数据库中所有的记录吗?"});
  EXPECT_TRUE(form_->ADOQuery1.Active());  // listed afresh, with no records
  EXPECT_EQ(form_->ADOQuery1.RecordCount(), 0);
  EXPECT_EQ(form_->DBGrid1.DisplayText(0, 2), "");  // the one blank row of an empty listing
  EXPECT_EQ(form_->StatusBar1.PanelText(0), "共0条信息");
  EXPECT_EQ(form_->Edit_XingMing.Text(), "");
  EXPECT_EQ(form_->Edit_BianHao.Text(), "");
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(LoginPassword(), "abc123");
}

TEST_F(Maintenance, ClearingAFailedBookSaysNothingAndStopsThere) {
  folder_.Write("_.udb", "not a Jet file");
  Start();
  form_->Edit_XingMing.SetText("张三");
  testing::ClickControl(form_->Button9);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"您真的要删除数据库中所有的记录吗?"});
  EXPECT_EQ(form_->Edit_XingMing.Text(), "张三");  // the later steps did not run
  EXPECT_EQ(form_->StatusBar1.PanelText(0), "");
  EXPECT_EQ(folder_.Read("_.udb"), "not a Jet file");
}

}  // namespace
}  // namespace vorenta::ui
