// A file that opens but whose fstat fails: the open is refused as one that
// cannot be opened (not guessed to be a folder or a pipe from an unfilled
// stat), and a file the open made is not left behind. This executable's
// own fstat stands in for the C library's, failing once when asked to.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "storage/jet/FileIO.h"
#include "storage/jet/JetError.h"

namespace {
bool failNextFstat = false;
}  // namespace

extern "C" int fstat(int fd, struct stat* st) {
  if (failNextFstat) {
    failNextFstat = false;
    errno = EIO;
    return -1;
  }
  return ::fstatat(fd, "", st, AT_EMPTY_PATH);
}

namespace vorenta::jet {
namespace {

TEST(FileStat, AFailedFstatIsACannotOpenAndLeavesNoNewFile) {
  // A folder of its own: two runs of the tests on one machine must not share it.
  const std::filesystem::path folder =
      testing::TempDir() + "/file-stat-" + std::to_string(std::random_device{}());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string existing = (folder / "old.mdb").string();
  std::ofstream(existing) << "some bytes";
  struct Case {
    OpenMode mode;
    std::string path;
    std::string message;  // empty: any "cannot" message
  };
  const Case cases[] = {
      {OpenMode::kReadOnly, existing,
       "The engine cannot open the file '" + existing +
           "'. It is missing, locked or not readable."},
      {OpenMode::kReadWrite, existing,
       "The engine cannot open the file '" + existing + "'. It is missing, locked or read-only."},
      {OpenMode::kCreateNew, (folder / "new.mdb").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    failNextFstat = true;
    try {
      DiskFiles().Open(c.path, c.mode);
      ADD_FAILURE() << "opened although fstat failed";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Io);
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      EXPECT_EQ(std::string(e.what()).find("not a regular file"), std::string::npos);
      EXPECT_EQ(std::string(e.what()).find("folder"), std::string::npos);
    }
    EXPECT_FALSE(failNextFstat) << "the open never asked fstat";
    failNextFstat = false;
  }
  EXPECT_TRUE(std::filesystem::exists(existing));
  EXPECT_FALSE(std::filesystem::exists(folder / "new.mdb"));
  // With fstat sound again the same calls open.
  EXPECT_NE(DiskFiles().Open(existing, OpenMode::kReadOnly), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vorenta::jet
