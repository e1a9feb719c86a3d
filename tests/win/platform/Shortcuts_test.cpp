// CreateShortcut on the real shell under Wine; every link it writes is read
// back by lnkinfo on the host: its target and its working directory.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/Unit_Shortcuts.h"
#include "tests/win/support/LnkInfo.h"

namespace vorenta::platform {
namespace {

namespace fs = std::filesystem;

class ComEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

std::string Utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

fs::path Desktop() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path);
  return path;
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vorenta-lnk-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "links");
    fs::create_directories(root_ / u8"程序");
  }
  void TearDown() override {
    fs::remove_all(root_);
    for (const char8_t* name : {u8"abc.def.lnk", u8"链接.lnk", u8"Vorenta-test.lnk"})
      fs::remove(Desktop() / name);
  }
  // A file to point at.
  fs::path Target(const fs::path& relative) const {
    const fs::path path = root_ / relative;
    std::ofstream(path) << "target";
    return path;
  }
  fs::path root_;
};

TEST_F(Shortcuts, FolderTableAndNames) {
  struct Case {
    const char* name;
    fs::path target;       // relative to the scratch folder
    std::string linkName;  // as passed
    std::string folder;    // as passed; "<links>" stands for the scratch "links" folder
    int specialFolder;
    fs::path expected;  // the link written; empty: none, and the result false
  };
  const fs::path links = root_ / "links";
  const std::string linksText = Utf8(links);
  const Case cases[] = {
      {"a folder, code -1; an empty name takes the base name", "abc.def.exe", "", linksText, -1,
       links / "abc.def.lnk"},
      {"a trailing backslash gives the same link", "abc.def.exe", "", linksText + "\\", -1,
       links / "abc.def.lnk"},
      {"no folder, code -1: the desktop", "abc.def.exe", "", "", -1, Desktop() / "abc.def.lnk"},
      {"a folder with code 0: the special folder wins", "abc.def.exe", "Vorenta-test", linksText,
       CSIDL_DESKTOP, Desktop() / "Vorenta-test.lnk"},
      {"Chinese names in the ANSI code page", fs::path(u8"程序") / u8"名片.exe", "链接", linksText,
       -1, links / u8"链接.lnk"},
      {"no folder, code -2: none", "abc.def.exe", "x", "", -2, {}},
      {"a folder that does not exist", "abc.def.exe", "x", Utf8(root_ / "missing"), -1, {}},
      {"a folder that is a file", "abc.def.exe", "x", Utf8(root_ / "abc.def.exe"), -1, {}},
      {"a code that names no file-system folder", "abc.def.exe", "x", "", CSIDL_DRIVES, {}},
      {"a link name that is no file name", "abc.def.exe", "a|b", linksText, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = Target(c.target);
    const bool written = CreateShortcut(Utf8(target), c.linkName, c.folder, c.specialFolder);
    if (c.expected.empty()) {
      EXPECT_FALSE(written);
      EXPECT_TRUE(fs::is_empty(links));
      continue;
    }
    ASSERT_TRUE(written);
    ASSERT_TRUE(fs::exists(c.expected));
    const testing::LnkInfo info = testing::ReadWithLnkinfo(c.expected);
    EXPECT_EQ(info.localPath, Utf8(target)) << info.output;
    EXPECT_EQ(info.workingDirectory, Utf8(target.parent_path()) + "\\") << info.output;
    fs::remove(c.expected);
  }
}

TEST_F(Shortcuts, AMissingTargetWritesNothing) {
  EXPECT_FALSE(CreateShortcut(Utf8(root_ / "none.exe"), "", Utf8(root_ / "links"), -1));
  EXPECT_TRUE(fs::is_empty(root_ / "links"));
}

TEST_F(Shortcuts, ALinkOfThatNameIsReplaced) {
  const std::string folder = Utf8(root_ / "links");
  const fs::path link = root_ / "links" / "same.lnk";
  ASSERT_TRUE(CreateShortcut(Utf8(Target("first.exe")), "same", folder, -1));
  ASSERT_TRUE(CreateShortcut(Utf8(Target(fs::path(u8"程序") / "second.exe")), "same", folder, -1));
  const testing::LnkInfo info = testing::ReadWithLnkinfo(link);
  EXPECT_EQ(info.localPath, Utf8(root_ / u8"程序" / "second.exe")) << info.output;
  EXPECT_EQ(info.workingDirectory, Utf8(root_ / u8"程序") + "\\") << info.output;
}

TEST_F(Shortcuts, WithoutComTheErrorGoesToTheCaller) {
  const std::string target = Utf8(Target("abc.def.exe"));
  const std::string folder = Utf8(root_ / "links");
  std::string error;
  std::thread([&] {  // a thread that never initialised COM
    try {
      CreateShortcut(target, "", folder, -1);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  })
      .join();
  EXPECT_NE(error.find("shell link object could not be created"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(root_ / "links"));
}

}  // namespace
}  // namespace vorenta::platform
