#include "records/CategoryFile.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>  // mkfifo
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "text/RegularFile.h"

namespace vorenta::records {
namespace {

using Items = std::vector<std::string>;

TEST(CategoryFile, DefaultsAreFiftyEightBytesOfGbkWithCrLf) {
  const std::string bytes = FormatCategoryText(DefaultCategories());
  EXPECT_EQ(bytes.size(), 58u);
  // "网站帐号" in GBK, then CR LF; the fourth item starts with plain "QQ".
  EXPECT_EQ(bytes.substr(0, 10), "\xCD\xF8\xD5\xBE\xD5\xCA\xBA\xC5\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(ParseCategoryText(bytes), DefaultCategories());
}

TEST(CategoryFile, LineBreakRules) {
  struct Case {
    std::string text;
    Items items;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\nb\n", {"a", "b"}},  // another editor's LF ends
      {"a\rb", {"a", "b"}},    // lone CR, no break after the last line
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"\n\r", {"", ""}},  // LF then a lone CR: two breaks
      {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
      {std::string("\0a", 2), {}},
      {" x \r\n", {" x "}},  // never trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCategoryText(c.text), c.items) << c.text;
}

TEST(CategoryFile, ForeignBytesStillLoad) {
  // A lead byte without its trail becomes U+FFFD rather than failing the load.
  EXPECT_EQ(ParseCategoryText("\xCD\r\nok\r\n"), (Items{"\xEF\xBF\xBD", "ok"}));
}

class CategoryFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vorenta-records-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string PathOf(const char* name) const {
    const std::u8string p = (dir_ / name).u8string();
    return std::string(p.begin(), p.end());
  }
  std::filesystem::path dir_;
};

TEST_F(CategoryFileOnDisk, SaveReplacesWholeContentAndLoadsBack) {
  const std::string path = PathOf("class.dat");
  SaveCategoryFile(path, DefaultCategories());
  SaveCategoryFile(path, {"邮箱帐号"});
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "\xD3\xCA\xCF\xE4\xD5\xCA\xBA\xC5\r\n");
  EXPECT_EQ(LoadCategoryFile(path), Items{"邮箱帐号"});
}

TEST_F(CategoryFileOnDisk, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryBehind) {
  const std::string path = PathOf("class.dat");
  SaveCategoryFile(path, DefaultCategories());
  EXPECT_FALSE(std::filesystem::exists(text::TemporaryBeside(dir_ / "class.dat")));
  // The file written beside it cannot be made: the old list stays.
  std::filesystem::create_directory(text::TemporaryBeside(dir_ / "class.dat"));
  EXPECT_THROW(SaveCategoryFile(path, {"x"}), std::runtime_error);
  EXPECT_EQ(LoadCategoryFile(path), DefaultCategories());
  std::filesystem::remove(text::TemporaryBeside(dir_ / "class.dat"));
  // Nor can it replace a folder: the temporary goes again.
  std::filesystem::create_directory(dir_ / "other.dat");
  EXPECT_THROW(SaveCategoryFile(PathOf("other.dat"), {"x"}), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(text::TemporaryBeside(dir_ / "other.dat")));
}

#ifdef _WIN32
// Another program that reads the list (a virus scanner, an editor) holds it
// open, and Windows refuses to replace a file held so.
HANDLE HoldOpen(const std::filesystem::path& file) {
  return CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

TEST_F(CategoryFileOnDisk, ASaveWaitsForAReaderThatHoldsTheFileForAMoment) {
  const std::string path = PathOf("class.dat");
  SaveCategoryFile(path, DefaultCategories());
  HANDLE reader = HoldOpen(dir_ / "class.dat");
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread release([reader] {
    Sleep(300);
    CloseHandle(reader);
  });
  EXPECT_NO_THROW(SaveCategoryFile(path, {"邮箱帐号"}));
  release.join();
  EXPECT_EQ(LoadCategoryFile(path), Items{"邮箱帐号"});
}

TEST_F(CategoryFileOnDisk, AReaderThatKeepsTheFileFailsTheSaveAndTheOldListStays) {
  const std::string path = PathOf("class.dat");
  SaveCategoryFile(path, DefaultCategories());
  HANDLE reader = HoldOpen(dir_ / "class.dat");
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_THROW(SaveCategoryFile(path, {"x"}), std::runtime_error);
  CloseHandle(reader);
  EXPECT_EQ(LoadCategoryFile(path), DefaultCategories());
  EXPECT_FALSE(std::filesystem::exists(text::TemporaryBeside(dir_ / "class.dat")));
}
#endif

TEST_F(CategoryFileOnDisk, ErrorsNameTheFile) {
  // Missing, a folder, or a pipe that nobody writes (refused, not waited on).
  std::vector<std::string> unreadable = {PathOf("missing.dat"), PathOf("folder.dat")};
  std::filesystem::create_directory(dir_ / "folder.dat");
#ifndef _WIN32
  unreadable.push_back(PathOf("pipe.dat"));
  ASSERT_EQ(mkfifo(unreadable.back().c_str(), 0600), 0);
#endif
  for (const std::string& path : unreadable) {
    try {
      LoadCategoryFile(path);
      ADD_FAILURE() << path << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  // A folder in the way of the file cannot be written.
  std::filesystem::create_directory(dir_ / "class.dat");
  EXPECT_THROW(SaveCategoryFile(PathOf("class.dat"), {"x"}), std::runtime_error);
}

}  // namespace
}  // namespace vorenta::records
