#include "records/Address.h"

#include <gtest/gtest.h>

namespace vorenta::records {
namespace {

TEST(Address, HostName) {
  struct Case {
    const char* address;
    const char* host;
  };
  const Case cases[] = {
      {"http://www.halvaro.example", "www.halvaro.example"},
      {"http://bbs.halvaro.example/forum/index.php?x=1", "bbs.halvaro.example"},
      {"https://user:pw@host.example:8080/", "host.example"},
      {"www.example.com", "www.example.com"},
      {"host.example#top", "host.example"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostName(c.address), c.host) << c.address;
}

TEST(Address, OnlyWebAddressesAreOpenedFromARecord) {
  struct Case {
    const char* text;
    bool web;
  };
  const Case cases[] = {
      {"http://www.example.com", true},
      {"HTTPS://例子.example/页", true},
      {"ftp://files.example", true},
      {"www.example.com", true},
      {"WWW.Example.com/a?b=c", true},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"\\\\host\\share\\setup.exe", false},
      {"file:///C:/Windows/notepad.exe", false},
      {"calc", false},
      {"example.com", false},  // also the name of a program the shell would run
      {"javascript:alert(1)", false},
      {" http://www.example.com", false},  // the shell takes it for a file name
      {"http:/", false},
      {"  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
}

TEST(Address, LinkPutsTheVersionRightAfterTheProjectWord) {
  EXPECT_EQ(LinkAddress("http://www.halvaro.example", "1.01.2010.0513"),
            "http://www.halvaro.example/?qq=Kestrune1.01.2010.0513");
  EXPECT_EQ(LinkAddress("http://p.example", ""), "http://p.example/?qq=Kestrune");
}

TEST(Address, FieldTextsGoInAsTyped) {
  struct Case {
    const char* name;
    std::string built;
    const char* expected;
  };
  const Case cases[] = {
      {"mail", MailAddress("a@b.example"), "mailto:a@b.example"},
      {"mail with blanks", MailAddress("  "), "mailto:  "},
      {"mail with a query", MailAddress("a@b.example?subject=x y"),
       "mailto:a@b.example?subject=x y"},
      {"chat", ChatAddress("wpa.qq.com", "12345", "http://www.halvaro.example"),
       "http://wpa.qq.com/msgrd?V=1&Uin=12345&Site=www.halvaro.example&Menu=yes"},
      {"chat, number with & and =",
       ChatAddress("chat.example", "1&Menu=no", "https://www.halvaro.example:8080"),
       "http://chat.example/msgrd?V=1&Uin=1&Menu=no&Site=www.halvaro.example&Menu=yes"},
      {"chat, number of blanks and Chinese", ChatAddress("c.example", " 号 ", "h.example"),
       "http://c.example/msgrd?V=1&Uin= 号 &Site=h.example&Menu=yes"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

}  // namespace
}  // namespace vorenta::records
