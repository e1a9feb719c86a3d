// GBK through iconv's CP936 table, which matches Windows code page 936 (it
// maps 0x80 to the euro sign, as Windows does).

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "text/Gbk.h"
#include "text/GbkInput.h"
#include "text/Unicode.h"

namespace vorenta::text {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("code page conversion unavailable: ") + from + " to " +
                               to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; at each unconvertible input unit, appends `substitute`,
  // skips `skipOnError(in, pos)` bytes and resumes.
  template <typename Skip>
  std::string Run(std::string_view in, std::string_view substitute, Skip skipOnError) {
    std::string out;
    char buffer[1024];
    size_t pos = 0;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (pos < in.size()) {
      char* src = const_cast<char*>(in.data() + pos);
      size_t srcLeft = in.size() - pos;
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      const int err = errno;
      out.append(buffer, static_cast<size_t>(dst - buffer));
      pos = in.size() - srcLeft;
      if (rc != static_cast<size_t>(-1)) break;
      if (err == E2BIG) continue;
      out += substitute;
      pos += skipOnError(in, pos);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  thread_local Converter converter("UTF-8", "CP936");
  return converter.Run(gbk, "\xEF\xBF\xBD", [](std::string_view, size_t) { return 1; });
}

std::string Gb18030ToUtf8(std::string_view gb18030) {
  thread_local Converter converter("UTF-8", "GB18030");
  return converter.Run(gb18030, "\xEF\xBF\xBD", [](std::string_view, size_t) { return 1; });
}

std::string Utf8ToGbk(std::string_view utf8) {
  // Through UTF-16 so that malformed UTF-8 is settled by one rule everywhere;
  // every unit is a whole character there.
  const std::u16string wide = detail::Utf16ForGbk(utf8);
  const std::string_view bytes(reinterpret_cast<const char*>(wide.data()),
                               wide.size() * sizeof(char16_t));
  thread_local Converter converter("CP936", "UTF-16LE");
  return converter.Run(bytes, "?", [](std::string_view, size_t) -> size_t { return 2; });
}

}  // namespace vorenta::text
