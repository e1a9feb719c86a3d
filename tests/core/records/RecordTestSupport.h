#pragma once
// What the record format tests share: a record printed field by field, and
// the check that a reader refuses a text with one exact message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "records/ContactRecord.h"
#include "records/Csv.h"
#include "records/Interchange.h"
#include "records/VCard.h"
#include "text/ByteSource.h"

namespace vorenta::records {

inline ContactRecord Named(std::string category, std::string name) {
  ContactRecord r;
  r[Column::FenLei] = std::move(category);
  r[Column::XingMing] = std::move(name);
  return r;
}

inline ContactRecord With(ContactRecord r, Column c, std::string value) {
  r[c] = std::move(value);
  return r;
}

inline void PrintTo(const ContactRecord& r, std::ostream* os) {
  for (std::size_t c = 0; c < kColumnCount; ++c)
    *os << kRecordColumns[c] << "=[" << r.fields[c] << "] ";
}

// Every record of `text`, problems included.
template <typename Reader, typename... Args>
std::vector<ParsedRecord> ReadAll(std::string_view text, Args... args) {
  text::TextByteSource source(text);
  Reader reader(source, args...);
  std::vector<ParsedRecord> all;
  while (auto parsed = reader.Next()) all.push_back(std::move(*parsed));
  return all;
}

// Every record of `text`; the first problem thrown as the FormatError of its line.
template <typename Reader, typename... Args>
std::vector<ParsedRecord> ReadStrictly(std::string_view text, Args... args) {
  std::vector<ParsedRecord> all = ReadAll<Reader>(text, args...);
  for (const ParsedRecord& p : all)
    if (!p.problem.empty()) throw FormatError(p.line, p.problem);
  return all;
}

inline std::vector<ParsedRecord> ParseVCards(std::string_view text) {
  return ReadStrictly<VCardReader>(text);
}

inline std::vector<ParsedRecord> ParseCsv(std::string_view text) {
  return ReadStrictly<CsvReader>(text, CsvEncoding::kUtf8);
}

// Each record's line with its problem, or with its name when it has none.
inline std::vector<std::pair<std::size_t, std::string>> LinesAndNames(
    const std::vector<ParsedRecord>& all) {
  std::vector<std::pair<std::size_t, std::string>> out;
  for (const ParsedRecord& p : all)
    out.emplace_back(p.line, p.problem.empty() ? p.record[Column::XingMing] : p.problem);
  return out;
}

template <typename Reader>
void ExpectRefused(Reader read, const std::string& text, const std::string& message) {
  try {
    read(text);
    ADD_FAILURE() << "accepted: " << text;
  } catch (const FormatError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

}  // namespace vorenta::records
