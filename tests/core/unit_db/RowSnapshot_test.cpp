// The packed rows of an open query: every kind of value comes back as it
// went in, wherever in the blocks its row landed.
#include "storage/RowSnapshot.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorenta::storage {
namespace {

using jet::ColumnType;
using jet::Value;

// Positions 0, 1, ... : a row given in column order.
std::vector<std::size_t> InOrder(std::size_t columns) {
  std::vector<std::size_t> positions(columns);
  for (std::size_t i = 0; i < columns; ++i) positions[i] = i;
  return positions;
}

RowSnapshot SnapshotOf(std::size_t columns) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < columns; ++i) names.push_back("c" + std::to_string(i));
  return RowSnapshot("t", names, std::vector<ColumnType>(columns, ColumnType::Text));
}

TEST(RowSnapshot, EveryKindOfValueComesBackAsItWasPacked) {
  jet::Decimal decimal{.negative = true, .precision = 28, .scale = 4, .high = ~0ull, .low = 7};
  jet::Guid guid;
  for (std::size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = static_cast<uint8_t>(i * 17);
  const std::vector<Value> values = {
      Value(),
      Value(true),
      Value(false),
      Value(std::uint8_t{255}),
      Value(std::int16_t{-32768}),
      Value(std::int32_t{-2147483647 - 1}),
      Value(jet::Currency{-922337203685477580}),
      Value(1.5f),
      Value(-0.0),
      Value(jet::DateTime{-1.25}),
      Value(std::string()),
      Value(std::string("张三")),
      Value(std::string(127, 'a')),    // the longest one-byte length
      Value(std::string(128, 'b')),    // the shortest two-byte length
      Value(std::string(16384, 'c')),  // three bytes
      Value(std::string("a\0b", 3)),
      Value(jet::Bytes{}),
      Value(jet::Bytes{0, 1, 0xFF}),
      Value(guid),
      Value(decimal),
  };
  RowSnapshot snapshot = SnapshotOf(values.size());
  snapshot.Append({.page = 0xFEDCBA98, .row = 255}, values, InOrder(values.size()));
  ASSERT_EQ(snapshot.RowCount(), 1u);
  EXPECT_EQ(snapshot.Values(0), values);
  for (std::size_t c = 0; c < values.size(); ++c) EXPECT_EQ(snapshot.Cell(0, c), values[c]) << c;
  EXPECT_EQ(snapshot.Id(0), (jet::RowId{.page = 0xFEDCBA98, .row = 255}));
}

TEST(RowSnapshot, RowsKeepTheirValuesAcrossBlocksAndBesideLongMemos) {
  // Enough rows to fill several blocks, with memos of a block's size and
  // more in between, which are placed apart from the shared blocks.
  RowSnapshot snapshot = SnapshotOf(2);
  auto memo = [](int i) {
    if (i % 1000 == 500) return std::string(std::size_t{3} << 20, static_cast<char>('a' + i % 26));
    if (i % 1000 == 700) return std::string(std::size_t{200} << 10, 'm');
    return std::string(100, static_cast<char>('a' + i % 26));
  };
  constexpr int kRows = 30000;
  for (int i = 0; i < kRows; ++i) {
    const Value row[] = {Value(std::int32_t{i}), Value(memo(i))};
    snapshot.Append({.page = static_cast<std::uint32_t>(i), .row = 1}, row, InOrder(2));
  }
  ASSERT_EQ(snapshot.RowCount(), static_cast<std::size_t>(kRows));
  for (int i = 0; i < kRows; ++i) {
    const auto row = static_cast<std::size_t>(i);
    ASSERT_EQ(snapshot.Cell(row, 0), Value(std::int32_t{i})) << i;
    ASSERT_EQ(snapshot.Cell(row, 1), Value(memo(i))) << i;
    ASSERT_EQ(snapshot.Id(row).page, static_cast<std::uint32_t>(i));
  }
}

TEST(RowSnapshot, EraseMovesTheLaterRowsUp) {
  RowSnapshot snapshot = SnapshotOf(1);
  for (int i = 0; i < 4; ++i) {
    const Value row[] = {Value(std::to_string(i))};
    snapshot.Append({.page = 10, .row = static_cast<std::uint8_t>(i)}, row, InOrder(1));
  }
  snapshot.Erase(1);
  snapshot.Erase(2);  // the last row
  ASSERT_EQ(snapshot.RowCount(), 2u);
  EXPECT_EQ(snapshot.Cell(0, 0), Value(std::string("0")));
  EXPECT_EQ(snapshot.Cell(1, 0), Value(std::string("2")));
  EXPECT_EQ(snapshot.Id(1).row, 2);
}

TEST(RowSnapshot, ColumnsAreTakenFromTheirPositionsInTheGivenRow) {
  // As a table gives a row: every column of it, the selected ones picked out,
  // in another order and one of them twice.
  RowSnapshot snapshot = SnapshotOf(3);
  const Value tableRow[] = {Value(std::string("a")), Value(std::string("b")), Value(),
                            Value(std::int32_t{4})};
  const std::size_t positions[] = {3, 0, 3};
  snapshot.Append({}, tableRow, positions);
  EXPECT_EQ(snapshot.Values(0), (std::vector<Value>{Value(std::int32_t{4}), Value(std::string("a")),
                                                    Value(std::int32_t{4})}));
}

TEST(RowSnapshot, ARowThatDoesNotFitTheColumnsIsRefusedAndNotAdded) {
  RowSnapshot snapshot = SnapshotOf(2);
  const Value one[] = {Value(std::int32_t{1})};
  const std::size_t tooFew[] = {0};
  const std::size_t pastTheRow[] = {0, 1};
  EXPECT_THROW(snapshot.Append({}, one, tooFew), std::invalid_argument);
  EXPECT_THROW(snapshot.Append({}, one, pastTheRow), std::invalid_argument);
  EXPECT_EQ(snapshot.RowCount(), 0u);
  EXPECT_THROW(RowSnapshot("t", {"a", "b"}, {ColumnType::Text}), std::invalid_argument);
}

}  // namespace
}  // namespace vorenta::storage
