// Several statements as one change on a real book: all of them stored, or
// none, whatever ends the transaction.
#include <gtest/gtest.h>

#include <string>

#include "records/RecordStatements.h"
#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "tests/core/unit_db/TestBooks.h"

namespace vorenta::storage {
namespace {

using testing::ErrorOf;
using testing::MakeBook;
using testing::ReadWholeFile;
using testing::TempFolder;

class Transaction : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeBook(folder_);
    connection_.SetConnectionString(CompactConnectionString(path_, "Qz7rTk2mWx9p"));
  }

  void Add(const std::string& category, const std::string& name) {
    insert_.SetSQL(records::kInsertRecord);
    insert_.Parameters()[0].SetText(category);
    insert_.Parameters()[1].SetText(name);
    for (std::size_t i = 2; i < 10; ++i) insert_.Parameters()[i].SetText("");
    insert_.ExecSQL();
  }

  // The records in the file, read through a connection of their own.
  int StoredRecords() {
    TADOConnection other;
    other.SetConnectionString(connection_.ConnectionString());
    TADOQuery listing(other);
    listing.SetSQL(records::kListingQuery);
    listing.Open();
    return listing.RecordCount();
  }

  TempFolder folder_;
  std::string path_;
  TADOConnection connection_;
  TADOQuery insert_{connection_, "ADOQuery1"};
};

TEST_F(Transaction, CommitStoresEveryStatementAtOnce) {
  const std::string before = ReadWholeFile(path_);
  connection_.BeginTrans();
  Add("a", "1");
  Add("a", "2");
  Add("b", "3");
  EXPECT_TRUE(connection_.InTransaction());
  // Held back until the commit. (Another connection would wait for the
  // book meanwhile: the transaction holds it as one change.)
  EXPECT_EQ(ReadWholeFile(path_), before);
  connection_.CommitTrans();
  EXPECT_FALSE(connection_.InTransaction());
  connection_.Close();
  EXPECT_EQ(StoredRecords(), 3);
}

TEST_F(Transaction, RollbackOrClosingFirstStoresNothing) {
  connection_.BeginTrans();
  Add("a", "1");
  connection_.RollbackTrans();
  connection_.BeginTrans();
  Add("a", "2");
  connection_.Close();
  EXPECT_EQ(StoredRecords(), 0);
  // The connection works on after both.
  Add("a", "3");
  connection_.Close();
  EXPECT_EQ(StoredRecords(), 1);
}

TEST_F(Transaction, AFailedStatementMakesTheCommitARollback) {
  connection_.BeginTrans();
  Add("a", "1");
  EXPECT_NE(ErrorOf([&] { Add(std::string(300, 'x'), "2"); }).find("is too small"),
            std::string::npos);
  EXPECT_EQ(ErrorOf([&] { connection_.CommitTrans(); }),
            "The transaction was rolled back: one of its statements failed.");
  EXPECT_FALSE(connection_.InTransaction());
  connection_.Close();
  EXPECT_EQ(StoredRecords(), 0);
}

TEST_F(Transaction, MisuseIsRefusedClearly) {
  EXPECT_EQ(ErrorOf([&] { connection_.CommitTrans(); }), "No transaction is open.");
  EXPECT_EQ(ErrorOf([&] { connection_.RollbackTrans(); }), "No transaction is open.");
  connection_.BeginTrans();
  EXPECT_EQ(ErrorOf([&] { connection_.BeginTrans(); }), "A transaction is already open.");
  TADOQuery listing(connection_);
  listing.SetSQL(records::kListingQuery);
  EXPECT_EQ(ErrorOf([&] { listing.Open(); }),
            "A statement that reads rows cannot run inside a transaction.");
  Add("a", "1");
  connection_.CommitTrans();
  listing.Open();
  EXPECT_EQ(listing.RecordCount(), 1);
}

}  // namespace
}  // namespace vorenta::storage
