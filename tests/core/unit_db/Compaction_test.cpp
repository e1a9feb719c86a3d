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
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "storage/jet/StructureCheck.h"
#include "storage/jet/Table.h"
#include "text/Unicode.h"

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

// A compaction killed part way leaves its draft in the temporary folder; the
// program's next start (and the next compaction) removes it, but never a
// draft that a compaction running meanwhile is still making.
TEST_F(Compaction, DraftsLeftInTheTemporaryFolderGoUnlessHeld) {
  const std::string left = temp_.Path() + "~AC1F.tmp-creating-0123456789abcdef";
  const std::string held = temp_.Path() + "~AC20.tmp-creating-00000000000000aa";
  const std::string notOurs = temp_.Path() + "~AC21.tmp";
  std::ofstream(PathOf(left), std::ios::binary) << "half a copy";
  std::ofstream(PathOf(notOurs), std::ios::binary) << "another program's";
  {
    const jet::Database making = jet::Database::CreateEmpty(held, "");
    RemoveAbandonedCompactionDrafts();
    EXPECT_FALSE(fs::exists(PathOf(left)));
    EXPECT_TRUE(fs::exists(PathOf(held)));
  }
  EXPECT_TRUE(CompactDatabaseFile(path_, kDbPassword));
  EXPECT_FALSE(fs::exists(PathOf(held)));
  EXPECT_TRUE(fs::exists(PathOf(notOurs)));
}

// Runs udbtool with `args` as its own process, its output thrown away;
// returns its exit status.
int RunUdbtool(const std::vector<std::string>& args) {
  std::string tool = VORENTA_UDBTOOL;
#ifdef _WIN32
  // A cross build names the tool by its Unix path, which Wine keeps on Z:.
  if (tool.starts_with("/")) tool = "Z:" + tool;
  std::string line = "\"" + tool + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";  // no argument holds a quote
  std::u16string wide = text::Utf8ToUtf16(line);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(wide.data()), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(nul);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
#else
  std::vector<char*> argv = {tool.data()};
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Writers in other processes (udbtool sql, as users run it) insert rows
// throughout several compactions: each compaction holds the book until its
// copy has replaced it, so every row a writer was told was stored is there.
TEST_F(Compaction, LosesNoRowOfWritersInOtherProcesses) {
  constexpr int kWriters = 3;
  constexpr int kRowsEach = 20;
  std::mutex told;
  std::vector<std::string> stored;
  std::atomic<int> running = kWriters;
  int refused = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kRowsEach; ++i) {
        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
        const int status = RunUdbtool({"sql", path_, "--db-password", kDbPassword,
                                       "INSERT INTO data (姓名) VALUES (?)", name});
        const std::lock_guard<std::mutex> hold(told);
        if (status == 0)
          stored.push_back(name);
        else
          ++refused;
      }
      --running;
    });
  int compactions = 0;
  while (running > 0) {
    EXPECT_TRUE(CompactDatabaseFile(path_, kDbPassword));
    ++compactions;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (std::thread& t : writers) t.join();
  EXPECT_GE(compactions, 3);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(kWriters * kRowsEach));

  std::multiset<std::string> inBook;
  const jet::Database book = jet::Database::Open(path_, kDbPassword);
  const jet::Table data = book.OpenTable("data");
  const auto& columns = data.Columns();
  const std::size_t name[] = {
      static_cast<std::size_t>(std::find_if(columns.begin(), columns.end(),
                                            [](const jet::Column& c) { return c.name == "姓名"; }) -
                               columns.begin())};
  for (jet::Cursor rows = data.Scan(jet::RowOrder::Jet, name); rows.Next();)
    inBook.insert(rows.Values()[name[0]].Get<std::string>());
  for (const std::string& row : stored)
    EXPECT_EQ(inBook.count(row), 1u) << row << " was reported stored";
  EXPECT_EQ(inBook.size(), stored.size());
  EXPECT_EQ(jet::CheckStructure(book), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorenta::storage
