#include "records/CategoryFile.h"

#include <stdexcept>

#include "text/Gbk.h"
#include "text/RegularFile.h"
#include "text/Utf8Path.h"

namespace vorenta::records {

using text::PathOf;

const std::vector<std::string>& DefaultCategories() {
  static const std::vector<std::string> kDefaults = {"网站帐号", "论坛帐号", "邮箱帐号",
                                                     "QQ帐号",   "银行帐号", "游戏帐号"};
  return kDefaults;
}

std::vector<std::string> ParseCategoryText(std::string_view gbk) {
  gbk = gbk.substr(0, gbk.find('\0'));
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos < gbk.size()) {
    const size_t end = gbk.find_first_of("\r\n", pos);
    items.push_back(text::GbkToUtf8(gbk.substr(pos, end - pos)));
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (gbk[end] == '\r' && pos < gbk.size() && gbk[pos] == '\n') ++pos;
  }
  return items;
}

std::string FormatCategoryText(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    out += text::Utf8ToGbk(item);
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> LoadCategoryFile(const std::string& path) {
  // A folder or a pipe under the name is refused at once, never waited on.
  const text::RegularFileRead file = text::ReadRegularFile(PathOf(path));
  using Outcome = text::RegularFileRead::Outcome;
  if (file.outcome == Outcome::kReadFailed)
    throw std::runtime_error("无法读取文件 \"" + path + "\".");
  if (file.outcome != Outcome::kRead) throw std::runtime_error("无法打开文件 \"" + path + "\".");
  return ParseCategoryText(file.bytes);
}

void SaveCategoryFile(const std::string& path, const std::vector<std::string>& items) {
  // A crash or a full disk part way leaves the old list whole.
  const text::RegularFileWrite file =
      text::WriteRegularFile(PathOf(path), FormatCategoryText(items));
  if (file.outcome != text::RegularFileWrite::Outcome::kWritten)
    throw std::runtime_error("无法写入文件 \"" + path + "\".");
}

}  // namespace vorenta::records
