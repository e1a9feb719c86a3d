#pragma once
// The program's settings: defaults compiled in here and nowhere else, each
// overridable by a line "Name=value" in "Vorenta.ini" beside the program.
//
// DatabasePassword and PasswordKeyText must keep their defaults in every
// build: books made with them stay readable only while they hold.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorenta::settings {

struct Link {
  std::string caption;
  std::string address;
  bool operator==(const Link&) const = default;
};

struct Settings {
  std::string DatabasePassword = "Qz7rTk2mWx9p";
  std::string PasswordKeyText = "kex";
  std::string HomePageAddress = "http://www.halvaro.example";
  std::string ForumAddress = "http://bbs.halvaro.example";
  std::string ChatServiceHost = "wpa.qq.com";
  std::string SupportContact = "10000";
  std::string SupportGroup = "10001";
  std::string SupportEmail = "support@halvaro.example";
  // Five entries, one per link label of the about page; the fourth is the
  // maker's own site and follows HomePageAddress.
  std::vector<Link> AboutLinks = {
      {"伙伴网站一", "http://partner1.example"}, {"伙伴网站二", "http://partner2.example"},
      {"伙伴网站三", "http://partner3.example"}, {"Halvaro网", "http://www.halvaro.example"},
      {"伙伴网站五", "http://partner5.example"},
  };
  bool operator==(const Settings&) const = default;
};

// Applies "Name=value" lines (UTF-8, a byte-order mark allowed; blank lines,
// lines starting with ';' or '#' and "[section]" lines are skipped) onto the
// defaults. AboutLinks are set one at a time as "AboutLinkN=caption|address"
// with N from 1 to 5; the fourth one's address is always HomePageAddress.
// Unknown names and malformed lines are ignored: a broken ini file must not
// keep the program from starting with its defaults.
Settings ParseSettings(std::string_view iniText);

// Every name that a line may set, AboutLink1 to AboutLink5 included.
std::vector<std::string> SettingNames();

// A "Vorenta.ini" that is there but cannot be read: a folder, a pipe or a
// device of that name, or a read that failed part-way. Path() names it.
class SettingsFileError : public std::runtime_error {
 public:
  SettingsFileError(const std::string& message, std::string path)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Reads "Vorenta.ini" in `folder` (which ends in a path separator); a missing
// file gives the defaults, one that is there but cannot be read throws
// SettingsFileError.
Settings LoadSettings(const std::string& folder);

}  // namespace vorenta::settings
