#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary: everything inside is UTF-8.
#include <string>
#include <string_view>

#include "toolkit/Win32.h"

namespace vorenta::toolkit {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace vorenta::toolkit
