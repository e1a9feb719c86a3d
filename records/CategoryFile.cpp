#include "records/CategoryFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "text/Gbk.h"

namespace vorenta::records {
namespace {

// A u8 path keeps non-ASCII folders working on Windows, where a narrow path
// would be read in the ANSI code page.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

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
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("无法打开文件 \"" + path + "\".");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("无法读取文件 \"" + path + "\".");
  return ParseCategoryText(bytes);
}

void SaveCategoryFile(const std::string& path, const std::vector<std::string>& items) {
  const std::string bytes = FormatCategoryText(items);
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("无法创建文件 \"" + path + "\".");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("无法写入文件 \"" + path + "\".");
}

}  // namespace vorenta::records
