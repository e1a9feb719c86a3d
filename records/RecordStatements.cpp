#include "records/RecordStatements.h"

#include <algorithm>

namespace vorenta::records {

#define VORENTA_RECORD_COLUMNS "编号,分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注"

const char kListingQuery[] = "Select " VORENTA_RECORD_COLUMNS " from data";
const char kInsertRecord[] =
    "INSERT INTO data (分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注) "
    "VALUES (?,?,?,?,?,?,?,?,?,?)";
const char kUpdateRecord[] =
    "UPDATE data SET 分类=?,姓名=?,QQ=?,手机=?,电话=?,传真=?,地址=?,邮箱=?,主页=?,备注=? "
    "WHERE 编号=?";
const char kCategoryFilterQuery[] = "Select " VORENTA_RECORD_COLUMNS " from data where 分类 like ?";

std::optional<std::string> SearchQuery(std::string_view column) {
  const auto* known = std::find(kRecordColumns.begin(), kRecordColumns.end(), column);
  if (known == kRecordColumns.end()) return std::nullopt;
  // The name comes from the list, not from the caller.
  return "Select " VORENTA_RECORD_COLUMNS " from data where " + std::string(*known) + " like ?";
}

#undef VORENTA_RECORD_COLUMNS

std::string ContainsPattern(std::string_view value) {
  std::string pattern = "%";
  pattern += value;
  pattern += '%';
  return pattern;
}

}  // namespace vorenta::records
