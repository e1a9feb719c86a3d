#include "storage/sql/FieldText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorenta::sql {
namespace {

// As printf's %.<precision>g writes it.
std::string GeneralText(double v, int precision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  return std::string(buf, r.ptr);
}

// `value` in decimal, zeros after any minus sign up to `width` characters,
// as printf's %0<width>lld writes it.
void AppendPadded(std::string& text, long long value, int width) {
  if (value < 0) {
    text += '-';
    --width;
  }
  const std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                      : static_cast<unsigned long long>(value));
  if (static_cast<int>(digits.size()) < width)
    text.append(static_cast<std::size_t>(width) - digits.size(), '0');
  text += digits;
}

std::string CurrencyText(jet::Currency c) {
  const bool negative = c.scaled < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(c.scaled) : static_cast<std::uint64_t>(c.scaled);
  std::string text;
  if (negative) text += '-';
  text += std::to_string(magnitude / 10000);
  std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// Days since 1899-12-30; for negative values the fraction still runs forward
// from midnight of the day counted back.
std::string DateTimeText(jet::DateTime d) {
  if (!std::isfinite(d.days) || std::fabs(d.days) > 3e6) return GeneralText(d.days, 15);
  const double wholeDays = std::trunc(d.days);
  auto seconds = static_cast<long long>(std::llround(std::fabs(d.days - wholeDays) * 86400.0));
  long long day = static_cast<long long>(wholeDays);
  if (seconds >= 86400) {  // rounding reached the next midnight
    seconds -= 86400;
    day += d.days < 0 ? -1 : 1;
  }
  // Civil date from a day count (days from 1970-01-01), Howard Hinnant's method.
  const long long z = day - 25569 + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long dayOfMonth = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::string text;
  AppendPadded(text, year, 4);
  const auto part = [&text](char separator, long long value) {
    text += separator;
    AppendPadded(text, value, 2);
  };
  part('-', month);
  part('-', dayOfMonth);
  if (seconds != 0) {
    part(' ', seconds / 3600);
    part(':', seconds / 60 % 60);
    part(':', seconds % 60);
  }
  return text;
}

std::string BytesText(const jet::Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (std::uint8_t b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
  return text;
}

}  // namespace

std::string FieldText(const jet::Value& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(std::uint8_t v) const { return std::to_string(v); }
    std::string operator()(std::int16_t v) const { return std::to_string(v); }
    std::string operator()(std::int32_t v) const { return std::to_string(v); }
    std::string operator()(jet::Currency v) const { return CurrencyText(v); }
    std::string operator()(float v) const { return GeneralText(v, 7); }
    std::string operator()(double v) const { return GeneralText(v, 15); }
    std::string operator()(jet::DateTime v) const { return DateTimeText(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const jet::Bytes& v) const { return BytesText(v); }
    std::string operator()(const jet::Guid& v) const { return v.ToString(); }
    std::string operator()(const jet::Decimal& v) const { return v.ToString(); }
  };
  return std::visit(Visitor{}, value.data());
}

std::optional<double> FieldNumber(const jet::Value& value) {
  if (const auto* v = value.GetIf<bool>()) return *v ? -1.0 : 0.0;  // Jet's True is -1
  if (const auto* v = value.GetIf<std::uint8_t>()) return *v;
  if (const auto* v = value.GetIf<std::int16_t>()) return *v;
  if (const auto* v = value.GetIf<std::int32_t>()) return *v;
  if (const auto* v = value.GetIf<jet::Currency>()) return static_cast<double>(v->scaled) / 10000.0;
  if (const auto* v = value.GetIf<float>()) return *v;
  if (const auto* v = value.GetIf<double>()) return *v;
  if (const auto* v = value.GetIf<jet::Decimal>())
    return std::strtod(v->ToString().c_str(), nullptr);
  return std::nullopt;
}

}  // namespace vorenta::sql
