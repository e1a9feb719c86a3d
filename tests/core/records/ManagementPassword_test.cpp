#include "records/ManagementPassword.h"

#include <gtest/gtest.h>

#include <string>

namespace vorenta::records {
namespace {

TEST(ManagementPassword, OnlyWhatThePasswordFieldsLetAUserType) {
  const struct {
    std::string password;
    bool passes;
  } kCases[] = {
      {"abc123", true},                 // letters and digits
      {"ABCxyz", true},                 // letters of both cases
      {std::string(120, 'z'), true},    // however long
      {"", true},                       // refused as empty, not for its characters
      {"abc 123", false},               // a blank
      {"abc!", false},                  // punctuation
      {"密码1", false},                 // beyond ASCII
      {"ａｂｃ", false},                // full-width letters
      {"ab\r\n", false},                // a line end left over
      {"a\tb", false},                  // a control character
      {std::string("a\0b", 3), false},  // a null inside
  };
  for (const auto& c : kCases)
    EXPECT_EQ(HoldsOnlyPasswordCharacters(c.password), c.passes) << c.password;
}

}  // namespace
}  // namespace vorenta::records
