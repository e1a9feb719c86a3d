// Compaction replaces the book in one step: with a failure at each step of
// the way the book stays byte for byte as it was, and nothing is left beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/jet/Database.h"
#include "tests/core/unit_db/TestBooks.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorenta::storage {
namespace {

using namespace vorenta::testing;
namespace fs = std::filesystem;

constexpr const char* kDbPassword = "Qz7rTk2mWx9p";

// Points the temporary folder somewhere else while it lives.
class TempFolderVariable {
 public:
  explicit TempFolderVariable(const std::string& folder) { Set(folder.c_str()); }
  ~TempFolderVariable() { Set(old_.empty() ? nullptr : old_.c_str()); }

 private:
#ifdef _WIN32
  static constexpr const char* kName = "TMP";
  void Set(const char* value) { SetEnvironmentVariableA(kName, value); }
#else
  static constexpr const char* kName = "TMPDIR";
  void Set(const char* value) { value ? setenv(kName, value, 1) : unsetenv(kName); }
#endif
  std::string old_ = std::getenv(kName) ? std::getenv(kName) : "";
};

class Compaction : public ::testing::Test {
 protected:
  // A book with free pages, so that its compacted copy differs from it.
  void SetUp() override {
    path_ = MakeBook(folder_);
    TADOConnection connection;
    connection.SetConnectionString(BookConnectionString(folder_.Path(), kDbPassword));
    TADOQuery query(connection, "ADOQuery1");
    for (int i = 0; i < 40; ++i) {
      query.SetSQL("insert into data (姓名, 备注) values (?, ?)");
      query.Parameters()[0].SetText("姓名" + std::to_string(i));
      query.Parameters()[1].SetText(std::string(3000, static_cast<char>('a' + i % 26)));
      query.ExecSQL();
    }
    query.SetSQL("delete from (data)");
    query.ExecSQL();
    connection.Close();
  }

  std::string Staged() const { return path_ + kCompactedSuffix; }

  TempFolder folder_;
  std::string path_;
  // A temporary folder of this test's own: the compaction takes a name there,
  // deletes the file and creates it again, and tests running at the same
  // time could otherwise be handed that same name in between.
  TempFolder temp_;
  TempFolderVariable ownTemp_{temp_.Path()};
};

TEST_F(Compaction, ReplacesTheBookWithASmallerCopyThatOpens) {
  const auto before = fs::file_size(PathOf(path_));
  ASSERT_TRUE(CompactDatabaseFile(path_, kDbPassword));
  EXPECT_LT(fs::file_size(PathOf(path_)), before);
  EXPECT_FALSE(fs::exists(PathOf(Staged())));
  TADOConnection connection;
  connection.SetConnectionString(BookConnectionString(folder_.Path(), kDbPassword));
  TADOQuery query(connection, "ADOQuery_Pass");
  query.SetSQL("Select 密码 from Pass");
  query.Open();
  EXPECT_EQ(query.Fields(0).AsString(), "0123456789ABCDEF");
}

// The program passes its password setting for both files; a book made
// without a database password opens with it and must not take it on.
TEST(CompactionOfABookWithoutAPassword, LeavesTheBookWithoutOne) {
  TempFolder folder;
  TempFolder temp;
  TempFolderVariable ownTemp(temp.Path());
  const std::string path = MakeBook(folder, {.databasePassword = ""});
  ASSERT_TRUE(CompactDatabaseFile(path, kDbPassword));
  EXPECT_EQ(jet::Database::Open(path, "").GetHeader().password, u"");
  ASSERT_TRUE(CompactDatabaseFile(path, kDbPassword));
  EXPECT_EQ(jet::Database::Open(path, "any").GetHeader().password, u"");
}

TEST_F(Compaction, AStagedCopyLeftByACrashIsOverwritten) {
  std::ofstream(PathOf(Staged()), std::ios::binary) << "half a copy";
  EXPECT_TRUE(CompactDatabaseFile(path_, kDbPassword));
  EXPECT_FALSE(fs::exists(PathOf(Staged())));
}

TEST_F(Compaction, AFailureAtAnyStepLeavesTheBookAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> fail;  // runs the compaction with that step failing
  };
  const Case cases[] = {
      {"no temporary file can be made",
       [&] {
         TempFolderVariable unusable(folder_.Path() + "no-such-folder");
         EXPECT_FALSE(CompactDatabaseFile(path_, kDbPassword));
       }},
      {"the engine refuses the password",
       [&] { EXPECT_FALSE(CompactDatabaseFile(path_, "wrong password")); }},
      {"the copy beside the book is refused",
       [&] {
         fs::create_directory(PathOf(Staged()));  // a folder where the copy goes
         EXPECT_FALSE(CompactDatabaseFile(path_, kDbPassword));
         fs::remove(PathOf(Staged()));
       }},
#ifdef _WIN32
      {"the book cannot be replaced",
       [&] {
         // Another program has it open and does not let it be replaced.
         HANDLE held =
             CreateFileW(PathOf(path_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
         EXPECT_FALSE(CompactDatabaseFile(path_, kDbPassword));
         CloseHandle(held);
       }},
#endif
  };
  const std::string before = ReadWholeFile(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    EXPECT_EQ(ReadWholeFile(path_), before);
    EXPECT_FALSE(fs::exists(PathOf(Staged())));
  }
  EXPECT_TRUE(CompactDatabaseFile(path_, kDbPassword));  // and nothing in the way afterwards
}

TEST_F(Compaction, ADamagedBookStaysAsItWas) {
  std::string damaged = ReadWholeFile(path_);
  damaged.resize(4096 + 100);  // the second page cut short
  std::ofstream(PathOf(path_), std::ios::binary | std::ios::trunc) << damaged;
  EXPECT_FALSE(CompactDatabaseFile(path_, kDbPassword));
  EXPECT_EQ(ReadWholeFile(path_), damaged);
  EXPECT_FALSE(fs::exists(PathOf(Staged())));
}

}  // namespace
}  // namespace vorenta::storage
