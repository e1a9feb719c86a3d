#include "settings/Settings.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorenta::settings {
namespace {

TEST(Settings, DefaultsThatStoredBooksDependOn) {
  const Settings s;
  EXPECT_EQ(s.DatabasePassword, "Qz7rTk2mWx9p");
  EXPECT_EQ(s.PasswordKeyText, "kex");
  ASSERT_EQ(s.AboutLinks.size(), 5u);
  EXPECT_EQ(s.AboutLinks[3].caption, "Halvaro网");
  EXPECT_EQ(s.AboutLinks[3].address, s.HomePageAddress);
}

TEST(Settings, IniLinesOverrideAndGarbageIsIgnored) {
  const Settings s = ParseSettings(
      "[Vorenta]\r\n"
      "; comment\r\n"
      "DatabasePassword=p=w\r\n"
      "PasswordKeyText=\r\n"
      "AboutLink2=伙伴|http://x.example\n"
      "AboutLink9=ignored|http://y.example\n"
      "AboutLink1=no bar\n"
      "Unknown=1\n"
      "garbage line\n");
  EXPECT_EQ(s.DatabasePassword, "p=w");
  EXPECT_EQ(s.PasswordKeyText, "");
  EXPECT_EQ(s.AboutLinks[1].caption, "伙伴");
  EXPECT_EQ(s.AboutLinks[1].address, "http://x.example");
  EXPECT_EQ(s.AboutLinks[0].caption, Settings{}.AboutLinks[0].caption);
  EXPECT_EQ(s.HomePageAddress, Settings{}.HomePageAddress);
}

// Notepad's UTF-8 starts the file with a byte-order mark.
TEST(Settings, AByteOrderMarkDoesNotHideTheFirstLine) {
  EXPECT_EQ(ParseSettings("\xEF\xBB\xBFSupportGroup=24680\r\n").SupportGroup, "24680");
}

TEST(Settings, TheFourthLinkFollowsTheHomePage) {
  const Settings s = ParseSettings(
      "AboutLink4=本站|http://elsewhere.example\n"
      "HomePageAddress=http://home.example\n");
  EXPECT_EQ(s.AboutLinks[3].caption, "本站");
  EXPECT_EQ(s.AboutLinks[3].address, "http://home.example");
}

TEST(Settings, MissingIniGivesDefaults) {
  EXPECT_EQ(LoadSettings("/nonexistent-folder/").DatabasePassword, "Qz7rTk2mWx9p");
}

// A folder or a pipe under the settings file's name is refused at once
// (a pipe that nobody writes would hold the start for ever), naming it.
TEST(Settings, AnIniThatIsNoFileIsRefusedNamingIt) {
  const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                     ("vorenta-settings-" + std::to_string(std::random_device{}()));
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"folder", "it is a folder, not a file."},
#ifndef _WIN32
      {"pipe", "it is a pipe, a socket or a device, not a file."},
#endif
  };
  for (const auto& [kind, says] : kinds) {
    const std::filesystem::path folder = base / kind;
    std::filesystem::create_directories(folder);
    const std::filesystem::path ini = folder / "Vorenta.ini";
    if (kind == "folder") {
      std::filesystem::create_directory(ini);
    } else {
#ifndef _WIN32
      ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
#endif
    }
    const std::string prefix = (folder / "").string();
    try {
      LoadSettings(prefix);
      ADD_FAILURE() << kind << ": loaded";
    } catch (const SettingsFileError& e) {
      EXPECT_EQ(std::string(e.what()),
                "The settings file '" + prefix + "Vorenta.ini' cannot be read: " + says);
      EXPECT_EQ(e.Path(), prefix + "Vorenta.ini");
    }
  }
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace vorenta::settings
