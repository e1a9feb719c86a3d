#pragma once
// The statements that the records tab runs on table `data`. Their texts are
// fixed: every value a user typed or chose is a bound '?' parameter, and a
// column that the user names is taken only from the list of `data`'s own
// columns, never from what was typed.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vorenta::records {

// The columns of `data` in record column order: position 0 is the key
// 编号, positions 1 to 10 the texts of the editor panel.
inline constexpr std::array<std::string_view, 11> kRecordColumns = {
    "编号", "分类", "姓名", "QQ", "手机", "电话", "传真", "地址", "邮箱", "主页", "备注"};

// Every record with the record columns, in the order the book returns them.
extern const char kListingQuery[];
// Inserts the ten texts of positions 1 to 10, in that order.
extern const char kInsertRecord[];
// Sets the ten texts of positions 1 to 10, then `编号` = the eleventh
// parameter, a whole number.
extern const char kUpdateRecord[];
// The listing of the records whose 分类 is LIKE the one parameter.
extern const char kCategoryFilterQuery[];

// The listing of the records whose column `column` is LIKE the one
// parameter; nullopt unless `column` is exactly the name of a column of
// `data` (letter case, blanks, brackets and quotes included).
std::optional<std::string> SearchQuery(std::string_view column);

// The LIKE pattern that matches `value` anywhere: the value between two
// '%'. Its own wildcards keep their meaning.
std::string ContainsPattern(std::string_view value);

}  // namespace vorenta::records
