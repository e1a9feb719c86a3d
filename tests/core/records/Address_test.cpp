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

}  // namespace
}  // namespace vorenta::records
