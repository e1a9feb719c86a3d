#pragma once
// Dates and times in the user's regional formats.
#include <string>

#include "toolkit/Win32.h"

namespace vorenta::toolkit {

std::string ShortDateText(const SYSTEMTIME& time);
std::string LongTimeText(const SYSTEMTIME& time);

}  // namespace vorenta::toolkit
