// The temporary-file wrappers and TempFolderPath, on the real file system:
// Win32 calls under Wine, their POSIX equivalents natively.
#include "platform/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/Unit_DB.h"

namespace vorenta {
namespace {

std::filesystem::path Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FileName(const std::string& path) {
  return path.substr(path.find_last_of(platform::kPathSeparator) + 1);
}

TEST(TempFolderPath, IsAnExistingFolderEndingWithTheSeparator) {
  const std::string folder = storage::TempFolderPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), platform::kPathSeparator);
  EXPECT_TRUE(std::filesystem::is_directory(Path(folder)));
}

TEST(TempFiles, UniqueZeroCreatesAFreshEmptyFileNamedAfterThePrefix) {
  const std::string folder = storage::TempFolderPath();
  const std::string a = platform::CreateTempFileName(folder, "~ACP", 0);
  const std::string b = platform::CreateTempFileName(folder, "~ACP", 0);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    const std::string name = FileName(path);
    EXPECT_EQ(name.substr(0, 3), "~AC") << path;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << path;
    const std::string number = name.substr(3, name.size() - 7);
    EXPECT_FALSE(number.empty()) << path;
    EXPECT_EQ(number.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << path;
    EXPECT_EQ(std::filesystem::file_size(Path(path)), 0u) << path;
    EXPECT_TRUE(platform::DeleteFileAt(path));
    EXPECT_FALSE(std::filesystem::exists(Path(path)));
  }
}

TEST(TempFiles, FailuresAreReportedNotThrown) {
  EXPECT_EQ(platform::CreateTempFileName(storage::TempFolderPath() + "no-such-folder", "~ACP", 0),
            "");
  EXPECT_FALSE(platform::DeleteFileAt(""));
  EXPECT_FALSE(platform::DeleteFileAt(storage::TempFolderPath() + "no-such-file.tmp"));
  EXPECT_FALSE(platform::CopyFileTo(storage::TempFolderPath() + "no-such-file.tmp",
                                    storage::TempFolderPath() + "copy.tmp", false));
}

TEST(TempFiles, CopyReplacesUnlessAskedToFail) {
  const std::string folder = storage::TempFolderPath();
  const std::string from = platform::CreateTempFileName(folder, "src", 0);
  const std::string to = platform::CreateTempFileName(folder, "dst", 0);
  std::ofstream(Path(from), std::ios::binary) << "new";
  std::ofstream(Path(to), std::ios::binary) << "old old";
  EXPECT_FALSE(platform::CopyFileTo(from, to, true));
  EXPECT_EQ(std::filesystem::file_size(Path(to)), 7u);
  EXPECT_TRUE(platform::CopyFileTo(from, to, false));
  EXPECT_EQ(std::filesystem::file_size(Path(to)), 3u);
  platform::DeleteFileAt(from);
  platform::DeleteFileAt(to);
}

}  // namespace
}  // namespace vorenta
