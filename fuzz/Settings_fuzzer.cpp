// libFuzzer target: the ini reader on any text. A broken file never stops the
// program: reading never fails, the five about links stay five with the
// fourth on the home page, and a well-formed line after whatever came before
// still takes effect.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzInput.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorenta;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const settings::Settings s = settings::ParseSettings(text);
  fuzz::Require(s.AboutLinks.size() == 5, "five about links");
  fuzz::Require(s.AboutLinks[3].address == s.HomePageAddress, "the fourth link is the home page");

  const settings::Settings later =
      settings::ParseSettings(text + "\nForumAddress=http://f.example\r\nAboutLink2=c|a\n");
  fuzz::Require(later.ForumAddress == "http://f.example", "a last line sets its value");
  fuzz::Require(later.AboutLinks[1].caption == "c" && later.AboutLinks[1].address == "a",
                "a last link line sets its link");
  fuzz::Require(later.DatabasePassword == s.DatabasePassword,
                "a later line leaves the other settings alone");
  return 0;
}
