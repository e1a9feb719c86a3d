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
      {"not a number", Value(std::string("nan")), std::nullopt},
      {"infinity", Value(std::string("-inf")), std::nullopt},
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
