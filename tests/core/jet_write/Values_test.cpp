// Values are stored as their column's type holds them, or refused: nothing
// out of a type's range is stored as something else.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "storage/NewBook.h"
#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/RowCodec.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

Column ColumnOf(ColumnType type) {
  Column c;
  c.name = "金额";
  c.type = type;
  c.length = static_cast<std::uint16_t>(ValueSize(type));
  c.flags = Column::kFixedLength | Column::kNullable;
  return c;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct CurrencyCase {
  const char* what;
  Value value;
  std::optional<std::int64_t> scaled;  // nullopt: refused as out of range
};

TEST(CurrencyTest, StoresExactlyOrRefuses) {
  const CurrencyCase cases[] = {
      {"largest", Value(std::string("922337203685477.5807")), kMax},
      {"smallest", Value(std::string("-922337203685477.5808")), kMin},
      {"one past the largest", Value(std::string("922337203685477.5808")), std::nullopt},
      {"one past the smallest", Value(std::string("-922337203685477.5809")), std::nullopt},
      {"rounded up past the largest", Value(std::string("922337203685477.58075")), std::nullopt},
      {"far too many digits", Value(std::string("99999999999999999999999")), std::nullopt},
      {"rounded half away from zero", Value(std::string("-1.23455")), -12346},
      {"rounded down", Value(std::string("1.23454")), 12345},
      {"whole number text", Value(std::string("+12")), 120000},
      {"fraction only", Value(std::string(".5")), 5000},
      {"exponent", Value(std::string("1e3")), 10000000},
      {"huge double", Value(1e300), std::nullopt},
      {"double 2^63 ten-thousandths", Value(922337203685477.5807), std::nullopt},
      {"whole number", Value(std::int32_t{-7}), -70000},
  };
  const Column c = ColumnOf(ColumnType::Currency);
  for (const auto& k : cases) {
    try {
      const StoredField f = EncodeFieldValue(c, k.value);
      ASSERT_TRUE(f && f->size() == 8) << k.what;
      const auto stored = static_cast<std::int64_t>(Get64(f->data(), 0));
      if (k.scaled)
        EXPECT_EQ(stored, *k.scaled) << k.what;
      else
        ADD_FAILURE() << k.what << " was stored as " << stored;
    } catch (const JetError& e) {
      EXPECT_FALSE(k.scaled) << k.what << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), "The value for field '金额' is out of range.") << k.what;
    }
  }
}

constexpr const char* kOutOfRange = "The value for field '金额' is out of range.";
constexpr const char* kMismatch = "Data type mismatch in criteria expression for field '金额'.";
constexpr const char* kNul =
    "The value for field '金额' holds a NUL character, which a text cannot hold.";

struct NumberCase {
  ColumnType type;
  Value value;
  std::optional<double> stored;   // as the column reads it back
  const char* refusal = nullptr;  // the message, when it is refused
};

// What a column reads back from its field.
double StoredNumber(ColumnType type, const std::vector<std::uint8_t>& f) {
  switch (type) {
    case ColumnType::Single:
      return GetFloat(f, 0);
    case ColumnType::Currency:
      return static_cast<double>(static_cast<std::int64_t>(Get64(f.data(), 0))) / 10000;
    case ColumnType::Long:
      return static_cast<std::int32_t>(Get32(f.data(), 0));
    default:
      return GetDouble(f, 0);
  }
}

// Values Jet cannot hold are refused, never stored as something near them.
TEST(NumberTest, StoresWhatJetHoldsAndRefusesTheRest) {
  using T = ColumnType;
  const NumberCase cases[] = {
      {T::Double, Value(std::string("-12.5e2")), -1250},
      {T::Double, Value(std::string("+.5")), 0.5},
      {T::Double, Value(std::string("0e-999")), 0},
      {T::Double, Value(std::string("1.7976931348623157e308")), 1.7976931348623157e308},
      {T::Double, Value(std::string("1e309")), std::nullopt, kOutOfRange},
      {T::Double, Value(std::string("-1e309")), std::nullopt, kOutOfRange},
      {T::Double, Value(std::string("1e-400")), std::nullopt, kOutOfRange},
      {T::Double, Value(std::string("nan")), std::nullopt, kMismatch},
      {T::Double, Value(std::string("inf")), std::nullopt, kMismatch},
      {T::Double, Value(std::string("-Infinity")), std::nullopt, kMismatch},
      {T::Double, Value(std::string("0x10")), std::nullopt, kMismatch},
      {T::Double, Value(std::string("1e")), std::nullopt, kMismatch},
      {T::Double, Value(std::string(".")), std::nullopt, kMismatch},
      {T::Double, Value(std::string(" 1")), std::nullopt, kMismatch},
      {T::Double, Value(std::string("")), std::nullopt, kMismatch},
      {T::Double, Value(std::nan("")), std::nullopt, kOutOfRange},
      {T::Double, Value(-HUGE_VAL), std::nullopt, kOutOfRange},
      {T::Single, Value(std::string("1e-50")), std::nullopt, kOutOfRange},
      {T::Single, Value(std::string("inf")), std::nullopt, kMismatch},
      {T::Single, Value(HUGE_VAL), std::nullopt, kOutOfRange},
      {T::Single, Value(std::string("0.0")), 0},
      {T::Currency, Value(std::string("0x10")), std::nullopt, kMismatch},
      {T::Currency, Value(std::string("nan")), std::nullopt, kMismatch},
      {T::Currency, Value(std::string("-inf")), std::nullopt, kMismatch},
      {T::Currency, Value(std::string("1e-400")), std::nullopt, kOutOfRange},
      {T::Long, Value(std::string("0x10")), std::nullopt, kMismatch},
      {T::Long, Value(std::string("99999999999999999999")), std::nullopt, kOutOfRange},
      {T::DateTime, Value(DateTime{-657434}), -657434},                    // 100-01-01
      {T::DateTime, Value(DateTime{-657434.75}), -657434.75},              // 100-01-01 18:00
      {T::DateTime, Value(DateTime{2958465.999}), 2958465.999},            // 9999-12-31 23:58:33
      {T::DateTime, Value(DateTime{-657435}), std::nullopt, kOutOfRange},  // 99-12-31
      {T::DateTime, Value(DateTime{2958466}), std::nullopt, kOutOfRange},  // 10000-01-01
      {T::DateTime, Value(DateTime{1e10}), std::nullopt, kOutOfRange},
      {T::DateTime, Value(DateTime{std::nan("")}), std::nullopt, kOutOfRange},
      {T::DateTime, Value(std::string("1e10")), std::nullopt, kOutOfRange},
      {T::DateTime, Value(std::string("0x10")), std::nullopt, kMismatch},
      {T::DateTime, Value(std::string("45000.5")), 45000.5},
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const NumberCase& k = cases[n];
    const std::string what = "case " + std::to_string(n) + ", " + ColumnTypeName(k.type);
    try {
      const StoredField f = EncodeFieldValue(ColumnOf(k.type), k.value);
      ASSERT_TRUE(f && f->size() == ValueSize(k.type)) << what;
      if (k.stored)
        EXPECT_EQ(StoredNumber(k.type, *f), *k.stored) << what;
      else
        ADD_FAILURE() << what << " was stored as " << StoredNumber(k.type, *f);
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Constraint) << what;
      EXPECT_EQ(std::string(e.what()), k.refusal ? k.refusal : "(stored)") << what;
    }
  }
}

// A NUL would end the text for every reader; refused in a text and a memo alike.
TEST(TextTest, RefusesANulCharacter) {
  Column text = ColumnOf(ColumnType::Text);
  text.flags = Column::kNullable;
  text.length = 100;
  Column memo = text;
  memo.type = ColumnType::Memo;
  const std::string nul("a\0b", 3);
  for (const std::string& value : {nul, std::string(1, '\0'), std::string("end\0", 4)}) {
    try {
      EncodeFieldValue(text, Value(value));
      ADD_FAILURE() << "a text with a NUL was stored";
    } catch (const JetError& e) {
      EXPECT_EQ(std::string(e.what()), kNul);
    }
    try {
      LongValueData(memo, Value(value));
      ADD_FAILURE() << "a memo with a NUL was stored";
    } catch (const JetError& e) {
      EXPECT_EQ(std::string(e.what()), kNul);
    }
  }
  EXPECT_TRUE(EncodeFieldValue(text, Value(std::string("a0b"))));
}

TEST(SingleTest, RefusesWhatAFloatCannotHold) {
  const Column c = ColumnOf(ColumnType::Single);
  EXPECT_THROW(EncodeFieldValue(c, Value(1e39)), JetError);
  EXPECT_THROW(EncodeFieldValue(c, Value(std::string("-1e39"))), JetError);
  const StoredField f = EncodeFieldValue(c, Value(3.5));
  ASSERT_TRUE(f);
  EXPECT_EQ(GetFloat(*f, 0), 3.5f);
}

TEST(CurrencyTest, TheLargestValueReadsBackFromABook) {
  TempFolder dir;
  const std::string path = dir.Path("book.udb");
  storage::CreateBook(path, {kDbPassword, "E308B1BD2882775F"});
  {
    auto db = OpenForChanges(path);
    db->CreateTable({"money", {{"金额", ColumnType::Currency}}, {}});
    db->Insert("money", {{"金额", Value(std::string("922337203685477.5807"))}});
    EXPECT_THROW(db->Insert("money", {{"金额", Value(std::string("nan"))}}), JetError);
  }
  auto db = OpenReadOnly(path);
  const Table money = db->OpenTable("money");
  Cursor c = money.Scan();
  ASSERT_TRUE(c.Next());
  EXPECT_EQ(c.Values()[0], Value(Currency{kMax}));
  EXPECT_FALSE(c.Next());
}

}  // namespace
}  // namespace vorenta::jet::testing
