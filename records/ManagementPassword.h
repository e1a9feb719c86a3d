#pragma once
// What a management password may hold: only what the password fields let a
// user type, so that a password set anywhere can be typed at the login.
#include <string_view>

namespace vorenta::records {

// A digit 0 to 9 or an ASCII letter A to Z or a to z.
bool IsPasswordCharacter(char32_t c);

// Whether every character of the UTF-8 text is a password character (true
// for the empty text, which callers refuse in words of their own).
bool HoldsOnlyPasswordCharacters(std::string_view utf8);

}  // namespace vorenta::records
