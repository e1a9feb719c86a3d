#include "records/ContactRecord.h"

namespace vorenta::records {

std::optional<Column> ColumnNamed(std::string_view name) {
  for (std::size_t i = 0; i < kColumnCount; ++i)
    if (kRecordColumns[i] == name) return static_cast<Column>(i);
  return std::nullopt;
}

RecordView ViewOf(const ContactRecord& record) {
  RecordView view;
  for (std::size_t c = 0; c < kColumnCount; ++c) view[c] = record.fields[c];
  return view;
}

std::optional<Column> FirstMissingField(const ContactRecord& record) {
  for (const Column c : {Column::FenLei, Column::XingMing})
    if (record[c].empty()) return c;
  return std::nullopt;
}

std::vector<std::string> InsertValues(const ContactRecord& record) {
  return {record.fields.begin() + 1, record.fields.end()};
}

}  // namespace vorenta::records
