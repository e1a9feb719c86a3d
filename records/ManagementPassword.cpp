#include "records/ManagementPassword.h"

#include <algorithm>

namespace vorenta::records {

bool IsPasswordCharacter(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool HoldsOnlyPasswordCharacters(std::string_view utf8) {
  // Every byte of a character outside ASCII is 0x80 or above, so a check of
  // the bytes is a check of the characters.
  return std::all_of(utf8.begin(), utf8.end(), [](char byte) {
    return IsPasswordCharacter(static_cast<unsigned char>(byte));
  });
}

}  // namespace vorenta::records
