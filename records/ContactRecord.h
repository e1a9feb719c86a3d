#pragma once
// A contact record as the program sees it: the eleven columns of table data
// in the record column order (kRecordColumns), each as its text form (编号 in
// decimal, empty for a record not stored yet), with the rule for the fields
// that must be filled and the values of the insert (kInsertRecord), so that
// every path that adds a record stores it the same way.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/RecordStatements.h"

namespace vorenta::records {

enum class Column : std::size_t {
  BianHao,    // 编号, the key the database assigns
  FenLei,     // 分类
  XingMing,   // 姓名
  QQ,         // QQ
  ShouJi,     // 手机
  DianHua,    // 电话
  ChuanZhen,  // 传真
  DiZhi,      // 地址
  YouXiang,   // 邮箱
  WangZhi,    // 主页
  BeiZhu,     // 备注
};

inline constexpr std::size_t kColumnCount = kRecordColumns.size();

struct ContactRecord {
  std::array<std::string, kColumnCount> fields;

  std::string& operator[](Column c) { return fields[static_cast<std::size_t>(c)]; }
  const std::string& operator[](Column c) const { return fields[static_cast<std::size_t>(c)]; }
  bool operator==(const ContactRecord&) const = default;
};

// A record's fields as texts held elsewhere, in the record column order: what
// the writers of the file formats take, so that a caller with the texts in a
// buffer of its own need not copy them into strings first.
using RecordView = std::array<std::string_view, kColumnCount>;

RecordView ViewOf(const ContactRecord& record);

// The position of the column named `name` (exactly as kRecordColumns spells it).
std::optional<Column> ColumnNamed(std::string_view name);

// The first of the fields that must be filled before a record is stored
// (分类, then 姓名) that is empty; none when the record may be stored. Texts
// are not trimmed: a blank counts as filled.
std::optional<Column> FirstMissingField(const ContactRecord& record);

// The values of kInsertRecord's markers: 分类 to 备注, empty fields as empty
// texts (never null).
std::vector<std::string> InsertValues(const ContactRecord& record);

}  // namespace vorenta::records
