// The program's own statements on real books made by the engine, through the
// query objects the windows use: listing, search and filter, add, modify,
// delete through the listing, the password, clearing, the schema upgrade and
// compaction.
#include "tests/core/unit_db/ProgramStatements.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/jet/Database.h"
#include "storage/jet/FileIO.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "tests/core/unit_db/TestBooks.h"

namespace vorenta::storage {
namespace {

using namespace vorenta::testing;

constexpr const char* kDbPassword = "Qz7rTk2mWx9p";

// The ten texts of the editor panel, 分类 to 备注 in insert order.
using RecordTexts = std::array<std::string, 10>;

RecordTexts Record(std::string category, std::string name, std::string notes = "") {
  return {std::move(category), std::move(name), "", "", "", "", "", "", "", std::move(notes)};
}

class ProgramBook : public ::testing::Test {
 protected:
  void Open(const BookOptions& options = {}) {
    path_ = MakeBook(folder_, options);
    connection_.SetConnectionString(BookConnectionString(folder_.Path(), kDbPassword));
  }

  void Add(const RecordTexts& texts) {
    ADOQuery1.SetSQL(kInsertRecord);
    for (size_t i = 0; i < texts.size(); ++i) ADOQuery1.Parameters()[i].SetText(texts[i]);
    ADOQuery1.ExecSQL();
  }

  void List() {
    ADOQuery1.Close();
    ADOQuery1.SetSQL(kListing);
    ADOQuery1.Open();
  }

  void Find(const std::string& sql, const std::string& keyword) {
    ADOQuery1.Close();
    ADOQuery1.SetSQL(sql);
    ADOQuery1.Parameters()[0].SetText("%" + keyword + "%");
    ADOQuery1.Open();
  }

  // Column `field` of every row of ADOQuery1, from the first row on.
  std::vector<std::string> Column(int field) {
    std::vector<std::string> texts;
    ADOQuery1.First();
    for (int i = 0; i < ADOQuery1.RecordCount(); ++i, ADOQuery1.Next())
      texts.push_back(ADOQuery1.Fields(field).AsString());
    return texts;
  }

  std::vector<std::string> ColumnNamesInTable() {
    const jet::Database db = jet::Database::Open(path_, kDbPassword);
    std::vector<std::string> names;
    const jet::Table table = db.OpenTable("data");
    for (const jet::Column& c : table.Columns()) names.push_back(c.name);
    return names;
  }

  TempFolder folder_;
  std::string path_;
  TADOConnection connection_;
  TADOQuery ADOQuery1{connection_, "ADOQuery1"};
  TADOQuery ADOQuery_Pass{connection_, "ADOQuery_Pass"};
  TADOQuery ADOQuery_EnCrypt{connection_, "ADOQuery_EnCrypt"};
};

const std::vector<std::string> kNamesInRecordOrder = {
    "编号", "分类", "姓名", "QQ", "手机", "电话", "传真", "地址", "邮箱", "主页", "备注"};

TEST_F(ProgramBook, TheUpgradeGivesAnOldBookItsAddressAsTheLastColumn) {
  Open({.withAddress = false});
  ADOQuery1.SetSQL("insert into data (分类,姓名) values (?,?)");
  ADOQuery1.Parameters()[0].SetText("QQ帐号");
  ADOQuery1.Parameters()[1].SetText("旧记录");
  ADOQuery1.ExecSQL();

  UpgradeSchema(ADOQuery_EnCrypt);
  EXPECT_FALSE(ADOQuery_EnCrypt.Active());
  const std::vector<std::string> stored = ColumnNamesInTable();
  ASSERT_EQ(stored.size(), 11u);
  EXPECT_EQ(stored.back(), "地址");

  Add({"网站帐号", "新记录", "1", "2", "3", "4", "北京市", "a@b.c", "http://x", "备注"});
  List();
  for (int i = 0; i < 11; ++i) EXPECT_EQ(ADOQuery1.Fields(i).FieldName(), kNamesInRecordOrder[i]);
  EXPECT_EQ(Column(7), (std::vector<std::string>{"", "北京市"}));  // the old row's 地址 is null
  EXPECT_EQ(Column(8), (std::vector<std::string>{"", "a@b.c"}));

  // The next start's upgrade is refused, silently, and changes nothing.
  connection_.Close();
  const std::string before = ReadWholeFile(path_);
  UpgradeSchema(ADOQuery_EnCrypt);
  connection_.Close();
  EXPECT_EQ(ReadWholeFile(path_), before);
}

TEST_F(ProgramBook, OnAnUpgradedBookTheUpgradeIsRefusedAndSwallowed) {
  Open();
  ADOQuery_EnCrypt.SetSQL("ALTER TABLE data ADD 地址 char(255)");
  EXPECT_EQ(ErrorOf([&] { ADOQuery_EnCrypt.ExecSQL(); }),
            "Field '地址' already exists in table 'data'.");
  connection_.Close();
  const std::string before = ReadWholeFile(path_);
  UpgradeSchema(ADOQuery_EnCrypt);
  connection_.Close();
  EXPECT_EQ(ReadWholeFile(path_), before);
  EXPECT_EQ(ColumnNamesInTable().size(), 11u);
}

TEST_F(ProgramBook, AWrongDatabasePasswordIsSilentAtUpgradeAndShowsAtTheLogin) {
  Open({.databasePassword = "another"});
  UpgradeSchema(ADOQuery_EnCrypt);
  ADOQuery_Pass.SetSQL(kReadPassword);
  EXPECT_EQ(ErrorOf([&] { ADOQuery_Pass.Open(); }), "Not a valid password.");
  EXPECT_FALSE(ADOQuery_Pass.Active());
}

TEST_F(ProgramBook, AddStoresEveryTextExactlyAndBlanksAsEmptyTexts) {
  Open();
  const RecordTexts texts = {"自定义", "O'Brien \"Bob\"",
                             "",       "50%",
                             "[010]",  "_",
                             "",       "路1号",
                             "x@y.z",  "第一行\r\n第二行 'q' 100%\r\n"};
  Add(texts);
  List();
  ASSERT_EQ(ADOQuery1.RecordCount(), 1);
  EXPECT_FALSE(ADOQuery1.Fields(0).AsString().empty());  // the database numbered it
  // The insert names the columns in record order, 编号 left out.
  for (int i = 1; i <= 10; ++i) {
    EXPECT_FALSE(ADOQuery1.Fields(i).IsNull()) << i;
    EXPECT_EQ(ADOQuery1.Fields(i).AsString(), texts[static_cast<size_t>(i - 1)]) << i;
  }
}

TEST_F(ProgramBook, ATextTooLongForItsColumnIsRefusedAndTheListingStaysClosed) {
  Open();
  List();
  EXPECT_NE(
      ErrorOf([&] { Add(Record("分类", std::string(256, 'x'))); }).find("is too small to accept"),
      std::string::npos);
  EXPECT_FALSE(ADOQuery1.Active());
  EXPECT_EQ(ErrorOf([&] { ADOQuery1.Next(); }),
            "ADOQuery1: Cannot perform this operation on a closed dataset");
  List();
  EXPECT_EQ(ADOQuery1.RecordCount(), 0);  // nothing half-stored
}

class SearchBook : public ProgramBook {
 protected:
  void SetUp() override {
    Open();
    Add(Record("网站帐号", "张三", "前面\r\n关键词在中间\r\n后面"));
    Add(Record("论坛帐号", "李四"));
    Add(Record("邮箱帐号", "O'Brien", "打五折50%"));
    Add(Record("QQ帐号", "a[b]c"));
    Add(Record("银行帐号", "王_五"));
    Add(Record("游戏帐号", "x"));
    Add(Record("朋友", "y"));
  }
};

TEST_F(SearchBook, KeywordsKeepTheirWildcardsAndIgnoreLetterCase) {
  struct Case {
    const char* column;
    const char* keyword;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"备注", "关键词", {"张三"}},        // anywhere inside the notes
      {"备注", "_", {"张三", "O'Brien"}},  // at least one character
      {"姓名", "_", {"张三", "李四", "O'Brien", "a[b]c", "王_五", "x", "y"}},
      {"姓名", "'", {"O'Brien"}},             // a quote is only a character
      {"备注", "50%", {"O'Brien"}},           // '%' stays a wildcard
      {"姓名", "[b]", {"O'Brien", "a[b]c"}},  // a set, letter case ignored
      {"姓名", "a[b", {"a[b]c"}},             // an unclosed '[' is itself
      {"姓名", "王_五", {"王_五"}},
      {"姓名", "请输入搜索关键词", {}},
  };
  for (const Case& c : cases) {
    Find(SearchStatement(c.column), c.keyword);
    EXPECT_EQ(Column(2), c.names) << c.column << " like %" << c.keyword << "%";
  }
}

TEST_F(SearchBook, TheCategoryFilterMatchesAnyPartOfTheCategory) {
  Find(kCategoryFilter, "帐号");
  EXPECT_EQ(Column(1), (std::vector<std::string>{"网站帐号", "论坛帐号", "邮箱帐号", "QQ帐号",
                                                 "银行帐号", "游戏帐号"}));
  Find(kCategoryFilter, "qq");
  EXPECT_EQ(Column(1), (std::vector<std::string>{"QQ帐号"}));
  Find(kCategoryFilter, "没有的分类");
  EXPECT_EQ(ADOQuery1.RecordCount(), 0);
  EXPECT_EQ(ADOQuery1.RecNo(), -1);
}

TEST_F(SearchBook, ModifyWritesTheChosenRowAndTheListingReturnsToItsPosition) {
  List();
  ADOQuery1.MoveBy(4);  // the fifth row, as a grid click leaves it
  const std::string number = ADOQuery1.Fields(0).AsString();
  const int recNo = ADOQuery1.RecNo();
  ASSERT_EQ(recNo, 5);

  ADOQuery1.SetSQL(kUpdateRecord);
  const RecordTexts texts = Record("银行帐号", "王五改", "新的备注");
  for (size_t i = 0; i < texts.size(); ++i) ADOQuery1.Parameters()[i].SetText(texts[i]);
  ADOQuery1.Parameters()[10].SetInteger(std::stoi(number));
  EXPECT_EQ(ADOQuery1.ExecSQL(), 1u);

  List();
  ADOQuery1.MoveBy(recNo - 1);
  EXPECT_EQ(ADOQuery1.RecNo(), 5);
  EXPECT_EQ(ADOQuery1.Fields(0).AsString(), number);
  EXPECT_EQ(ADOQuery1.Fields(2).AsString(), "王五改");
  EXPECT_EQ(ADOQuery1.Fields(10).AsString(), "新的备注");

  // With fewer rows than the old position, the last row becomes current.
  Find(kCategoryFilter, "帐号");
  ADOQuery1.MoveBy(10 - 1);
  EXPECT_EQ(ADOQuery1.RecNo(), 6);
}

TEST_F(SearchBook, ModifyOfARecordDeletedMeanwhileChangesNothing) {
  ADOQuery1.SetSQL(kUpdateRecord);
  for (size_t i = 0; i < 10; ++i) ADOQuery1.Parameters()[i].SetText("x");
  ADOQuery1.Parameters()[10].SetInteger(999);
  EXPECT_EQ(ADOQuery1.ExecSQL(), 0u);
  List();
  EXPECT_EQ(Column(2).front(), "张三");
}

TEST_F(SearchBook, DeleteRemovesTheCurrentRowFromTableAndListingAtOnce) {
  List();
  ADOQuery1.Next();
  ADOQuery1.Next();
  const std::string gone = ADOQuery1.Fields(2).AsString();
  ASSERT_EQ(gone, "O'Brien");
  ADOQuery1.Delete();
  EXPECT_EQ(ADOQuery1.RecordCount(), 6);
  EXPECT_EQ(ADOQuery1.RecNo(), 3);  // the next row moved up
  EXPECT_EQ(ADOQuery1.Fields(2).AsString(), "a[b]c");

  ADOQuery1.Last();
  ADOQuery1.Delete();  // the last row: the one before it becomes current
  EXPECT_EQ(ADOQuery1.RecNo(), 5);

  List();
  EXPECT_EQ(Column(2), (std::vector<std::string>{"张三", "李四", "a[b]c", "王_五", "x"}));
}

TEST_F(SearchBook, DeleteRefusesARowThatChangedSinceTheListing) {
  List();
  TADOQuery other(connection_, "other");
  other.SetSQL("update data set 姓名 = ? where 姓名 = ?");
  other.Parameters()[0].SetText("张三改");
  other.Parameters()[1].SetText("张三");
  other.ExecSQL();
  EXPECT_EQ(ErrorOf([&] { ADOQuery1.Delete(); }),
            "Row cannot be located for updating. Some values may have been changed "
            "since it was last read.");
  ADOQuery1.Next();
  other.SetSQL("delete from data where 姓名 = ?");
  other.Parameters()[0].SetText("李四");
  other.ExecSQL();
  EXPECT_NE(ErrorOf([&] { ADOQuery1.Delete(); }), "no error");
  EXPECT_EQ(ADOQuery1.RecordCount(), 7);  // a refused delete leaves the listing as it was
  List();
  EXPECT_EQ(ADOQuery1.RecordCount(), 6);
  EXPECT_EQ(Column(2).front(), "张三改");
}

TEST_F(SearchBook, DeleteRightAfterAListingTakesTheFirstRow) {
  List();
  ADOQuery1.Delete();
  List();
  EXPECT_EQ(Column(2).front(), "李四");
}

TEST_F(ProgramBook, ThePasswordIsReadFromTheFirstRowAndStoredInEveryRow) {
  Open();
  ADOQuery1.SetSQL("insert into Pass (密码) values (?)");
  ADOQuery1.Parameters()[0].SetText("FEDCBA9876543210");
  ADOQuery1.ExecSQL();

  ADOQuery_Pass.Close();
  ADOQuery_Pass.SetSQL(kReadPassword);
  ADOQuery_Pass.Open();
  EXPECT_EQ(ADOQuery_Pass.Fields(0).AsString(), "0123456789ABCDEF");

  ADOQuery1.SetSQL(kStorePassword);
  ADOQuery1.Parameters()[0].SetText("00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(ADOQuery1.ExecSQL(), 2u);
  ADOQuery_Pass.Close();
  ADOQuery_Pass.Open();
  EXPECT_EQ(ADOQuery_Pass.RecordCount(), 2);
  ADOQuery_Pass.Last();
  EXPECT_EQ(ADOQuery_Pass.Fields(0).AsString(), "00112233445566778899AABBCCDDEEFF");
}

TEST_F(SearchBook, ClearingDeletesEveryRecordAndKeepsThePassword) {
  ADOQuery1.SetSQL(kClearAll);
  EXPECT_EQ(ADOQuery1.ExecSQL(), 7u);
  List();
  EXPECT_EQ(ADOQuery1.RecordCount(), 0);
  ADOQuery_Pass.SetSQL(kReadPassword);
  ADOQuery_Pass.Open();
  EXPECT_EQ(ADOQuery_Pass.Fields(0).AsString(), "0123456789ABCDEF");
}

TEST_F(SearchBook, CompactingTwiceKeepsRecordsAndPassword) {
  List();
  const std::vector<std::string> names = Column(2), notes = Column(10), numbers = Column(0);
  for (int round = 0; round < 2; ++round) {
    connection_.Close();
    EXPECT_TRUE(CompactDatabaseFile(path_, kDbPassword)) << round;
  }
  List();  // the connection opens again on its next use
  EXPECT_EQ(Column(0), numbers);
  EXPECT_EQ(Column(2), names);
  EXPECT_EQ(Column(10), notes);
  ADOQuery_Pass.SetSQL(kReadPassword);
  ADOQuery_Pass.Open();
  EXPECT_EQ(ADOQuery_Pass.Fields(0).AsString(), "0123456789ABCDEF");
  // The book still wants its database password.
  connection_.SetConnectionString(BookConnectionString(folder_.Path(), "wrong"));
  EXPECT_EQ(ErrorOf([&] { List(); }), "Not a valid password.");
}

TEST_F(SearchBook, AFailedCompactionLeavesTheBookUntouched) {
  connection_.Close();
  const std::string before = ReadWholeFile(path_);
  EXPECT_FALSE(CompactDatabaseFile(path_, "wrong password"));
  EXPECT_EQ(ReadWholeFile(path_), before);
  EXPECT_FALSE(CompactDatabaseFile(folder_.Path() + "missing.udb", kDbPassword));
  EXPECT_EQ(ReadWholeFile(path_), before);
}

TEST_F(ProgramBook, AChangeCutShortIsRolledBackBeforeTheNextListing) {
  Open();
  connection_.Close();
  const std::string old = ReadWholeFile(path_);
  Add(Record("QQ帐号", "写到一半"));
  connection_.Close();
  // The file as a crash leaves it after the pages were written and before
  // the journal, which still holds the old pages, was removed.
  const std::string now = ReadWholeFile(path_);
  const auto bytes = [](const std::string& file, size_t offset) {
    return reinterpret_cast<const std::uint8_t*>(file.data() + offset);
  };
  std::vector<jet::PageImage> images;
  for (size_t offset = 0; offset < old.size(); offset += 4096)
    images.push_back({static_cast<std::uint32_t>(offset / 4096), bytes(old, offset),
                      jet::PageSectorChecksums(bytes(now, offset))});
  jet::WriteJournal(jet::DiskFiles(), path_, old.size(),
                    {jet::ReadStamp(bytes(old, 0)), jet::ReadStamp(bytes(now, 0))}, images);

  List();
  EXPECT_EQ(ADOQuery1.RecordCount(), 0);
  EXPECT_EQ(ReadWholeFile(path_), old);
  EXPECT_FALSE(std::filesystem::exists(PathOf(jet::JournalPath(path_))));
}

}  // namespace
}  // namespace vorenta::storage
