// The Vorenta.ini that the release carries lists every setting with its
// built-in value as a comment: uncommented, it must give exactly the
// defaults, so that the file and the program cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "settings/Settings.h"

namespace vorenta::settings {
namespace {

// The two settings that decide whether existing books can be read: the
// shipped file names them but sets neither, not even as a comment.
const std::set<std::string> kBookKeys = {"DatabasePassword", "PasswordKeyText"};

std::string ShippedIni() {
  std::ifstream in(VORENTA_RELEASE_DIR "/Vorenta.ini", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of a commented setting line ";Name=value", or "".
std::string CommentedName(const std::string& line) {
  const size_t eq = line.find('=');
  if (line.size() < 2 || line[0] != ';' || line[1] == ' ' || eq == std::string::npos) return "";
  return line.substr(1, eq - 1);
}

TEST(ShippedIni, UncommentedItGivesTheDefaultsAndItNamesEverySetting) {
  const std::string ini = ShippedIni();
  ASSERT_FALSE(ini.empty());
  std::istringstream lines(ini);
  std::string line, uncommented;
  std::set<std::string> listed;
  while (std::getline(lines, line)) {
    const std::string name = CommentedName(line);
    if (name.empty()) continue;
    EXPECT_TRUE(listed.insert(name).second) << "listed twice: " << name;
    uncommented += line.substr(1) + "\n";
  }
  EXPECT_EQ(ParseSettings(ini), Settings{}) << "a setting line is not commented out";
  EXPECT_EQ(ParseSettings(uncommented), Settings{}) << "a listed value is not the built-in one";
  for (const std::string& name : SettingNames()) {
    if (kBookKeys.count(name)) {
      EXPECT_FALSE(listed.count(name)) << name << " must not be set in the shipped file";
      EXPECT_NE(ini.find(name), std::string::npos) << name << " is not mentioned";
    } else {
      EXPECT_TRUE(listed.count(name)) << name << " is missing";
    }
  }
  for (const std::string& name : listed) {
    const auto names = SettingNames();
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << "unknown: " << name;
  }
}

}  // namespace
}  // namespace vorenta::settings
