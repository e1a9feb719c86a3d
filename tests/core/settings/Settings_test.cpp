#include "settings/Settings.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorenta::settings
