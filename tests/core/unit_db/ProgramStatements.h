#pragma once
// The statements the program sends, word for word, for the tests that run
// them through the query objects as the windows do.

#include <string>

#include "records/RecordStatements.h"

namespace vorenta::testing {

inline const std::string kListing = records::kListingQuery;
// The search names the column the user chose (only ever a column of data).
inline std::string SearchStatement(const std::string& column) {
  return kListing + " where " + column + " like ?";
}
inline const std::string kCategoryFilter = kListing + " where 分类 like ?";
inline const std::string kInsertRecord = records::kInsertRecord;
inline const std::string kUpdateRecord =
    "update data set 分类=?,姓名=?,QQ=?,手机=?,电话=?,传真=?,地址=?,邮箱=?,主页=?,备注=? "
    "where 编号=?";
inline const std::string kReadPassword = "Select 密码 from Pass";
inline const std::string kStorePassword = "update Pass set 密码=?";
inline const std::string kClearAll = "delete from (data)";

}  // namespace vorenta::testing
