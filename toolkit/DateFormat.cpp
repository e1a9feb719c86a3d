#include "toolkit/DateFormat.h"

#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

template <class FormatFn>
std::string Formatted(FormatFn format) {
  wchar_t buffer[128];
  const int length = format(buffer, static_cast<int>(std::size(buffer)));
  return length > 0 ? Narrow(std::wstring_view(buffer, static_cast<size_t>(length) - 1)) : "";
}

}  // namespace

std::string ShortDateText(const SYSTEMTIME& time) {
  return Formatted([&](wchar_t* buffer, int size) {
    return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer, size);
  });
}

std::string LongTimeText(const SYSTEMTIME& time) {
  return Formatted([&](wchar_t* buffer, int size) {
    return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, buffer, size);
  });
}

}  // namespace vorenta::toolkit
