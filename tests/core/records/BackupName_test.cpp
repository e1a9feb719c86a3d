#include "records/BackupName.h"

#include <gtest/gtest.h>

namespace vorenta::records {
namespace {

TEST(BackupName, TheClockTextWithoutWhatAFileNameCannotHold) {
  struct Case {
    const char* clock;
    const char* name;
  };
  const Case cases[] = {
      {"2010-05-13 12:34:56", "bak_20100513123456_.udb"},
      {"2026/12/24 10:20:30", "bak_20261224102030_.udb"},           // a short date with slashes
      {"24\\12\\2026 10:20:30", "bak_24122026102030_.udb"},         // or backslashes
      {"2026.12.24 下午 1:02:03", "bak_2026.12.24下午10203_.udb"},  // other characters stay
      {"a*b?c\"d<e>f|g", "bak_abcdefg_.udb"},
      {"HalvaroQQ群:10001", "bak_HalvaroQQ群10001_.udb"},  // before the clock's first tick
      {"", "bak__.udb"},
  };
  for (const auto& c : cases) EXPECT_EQ(BackupFileName(c.clock), c.name) << c.clock;
}

}  // namespace
}  // namespace vorenta::records
