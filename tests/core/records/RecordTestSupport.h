#pragma once
// What the record format tests share: a record printed field by field, and
// the check that a reader refuses a text with one exact message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "records/ContactRecord.h"
#include "records/Interchange.h"

namespace vorenta::records {

inline void PrintTo(const ContactRecord& r, std::ostream* os) {
  for (std::size_t c = 0; c < kColumnCount; ++c)
    *os << kRecordColumns[c] << "=[" << r.fields[c] << "] ";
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
