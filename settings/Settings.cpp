#include "settings/Settings.h"

#include <stdexcept>

#include "text/RegularFile.h"
#include "text/Utf8Path.h"

namespace vorenta::settings {
namespace {

std::string_view StripLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

void ApplyAboutLink(Settings& s, std::string_view index, std::string_view value) {
  if (index.size() != 1 || index[0] < '1' || index[0] > '5') return;
  const size_t bar = value.find('|');
  if (bar == std::string_view::npos) return;
  auto& link = s.AboutLinks[static_cast<size_t>(index[0] - '1')];
  link.caption = std::string(value.substr(0, bar));
  link.address = std::string(value.substr(bar + 1));
}

struct Field {
  std::string_view name;
  std::string Settings::*member;
};
constexpr Field kFields[] = {
    {"DatabasePassword", &Settings::DatabasePassword},
    {"PasswordKeyText", &Settings::PasswordKeyText},
    {"HomePageAddress", &Settings::HomePageAddress},
    {"ForumAddress", &Settings::ForumAddress},
    {"ChatServiceHost", &Settings::ChatServiceHost},
    {"SupportContact", &Settings::SupportContact},
    {"SupportGroup", &Settings::SupportGroup},
    {"SupportEmail", &Settings::SupportEmail},
};
constexpr std::string_view kLinkPrefix = "AboutLink";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void Apply(Settings& s, std::string_view name, std::string_view value) {
  for (const auto& field : kFields) {
    if (field.name == name) {
      s.*field.member = std::string(value);
      return;
    }
  }
  if (name.starts_with(kLinkPrefix)) ApplyAboutLink(s, name.substr(kLinkPrefix.size()), value);
}

}  // namespace

Settings ParseSettings(std::string_view iniText) {
  Settings s;
  // Notepad saves UTF-8 with a byte-order mark; it must not hide the first line.
  if (iniText.starts_with(kUtf8Bom)) iniText.remove_prefix(kUtf8Bom.size());
  while (!iniText.empty()) {
    const size_t end = iniText.find('\n');
    const std::string_view line = StripLineEnd(iniText.substr(0, end));
    iniText = end == std::string_view::npos ? std::string_view() : iniText.substr(end + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    Apply(s, line.substr(0, eq), line.substr(eq + 1));
  }
  // The fourth link is the maker's own site, which the update check opens
  // too: it follows HomePageAddress, so that both always open one page.
  s.AboutLinks[3].address = s.HomePageAddress;
  return s;
}

std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (const auto& field : kFields) names.emplace_back(field.name);
  for (char n = '1'; n <= '5'; ++n) names.push_back(std::string(kLinkPrefix) + n);
  return names;
}

Settings LoadSettings(const std::string& folder) {
  const std::string name = folder + "Vorenta.ini";
  const text::RegularFileRead file = text::ReadRegularFile(text::PathOf(name));
  using Outcome = text::RegularFileRead::Outcome;
  switch (file.outcome) {
    case Outcome::kRead:
      return ParseSettings(file.bytes);
    case Outcome::kCannotOpen:
      return Settings{};
    case Outcome::kNotRegular:
      throw SettingsFileError(
          "The settings file '" + name + "' cannot be read: it is " + file.kind + ", not a file.",
          name);
    case Outcome::kReadFailed:
      break;
  }
  throw SettingsFileError("The settings file '" + name + "' cannot be read.", name);
}

}  // namespace vorenta::settings
