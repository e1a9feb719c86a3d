#include "storage/sql/IndexRange.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorenta::sql {
namespace {

bool IsRangeOp(Condition::Op op) {
  using Op = Condition::Op;
  return op == Op::Equal || op == Op::Less || op == Op::LessOrEqual || op == Op::Greater ||
         op == Op::GreaterOrEqual;
}

// The index over `column` alone, if the engine can look a Long up in it.
const jet::Index* IndexOver(const jet::Table& table, const std::string& column) {
  const jet::Column* c = table.FindColumn(column);
  if (!c || c->type != jet::ColumnType::Long) return nullptr;
  for (const jet::Index& index : table.Indexes())
    if (index.columns.size() == 1 && index.columns.front().columnNumber == c->number) return &index;
  return nullptr;
}

// The whole numbers `op` v keeps, as an inclusive range of Longs.
KeyRange RangeOf(Condition::Op op, double v, const jet::Index* index) {
  using Op = Condition::Op;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  double low = -INFINITY, high = INFINITY;
  if (op == Op::Equal) low = high = v == std::floor(v) ? v : NAN;
  if (op == Op::Greater) low = std::floor(v) + 1;
  if (op == Op::GreaterOrEqual) low = std::ceil(v);
  if (op == Op::Less) high = std::ceil(v) - 1;
  if (op == Op::LessOrEqual) high = std::floor(v);
  KeyRange range{index, std::nullopt, std::nullopt, false};
  if (std::isnan(low) || low > kMax || high < kMin || low > high) {
    range.empty = true;
    return range;
  }
  if (low >= kMin) range.from = jet::Value(static_cast<std::int32_t>(low));
  if (high <= kMax) range.to = jet::Value(static_cast<std::int32_t>(high));
  return range;
}

std::optional<KeyRange> ComparisonRange(const jet::Table& table, const Condition& c,
                                        const RowFilter::Bind& bind) {
  if (c.kind != Condition::Kind::Compare || !IsRangeOp(c.op)) return std::nullopt;
  const jet::Index* index = IndexOver(table, c.column);
  if (!index) return std::nullopt;
  const std::optional<double> v = ComparedNumber(bind(c.value));
  // A null or a text that is no number: the filter says what it means.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return RangeOf(c.op, *v, index);
}

}  // namespace

std::optional<KeyRange> IndexRangeFor(const jet::Table& table, const Condition& where,
                                      const RowFilter::Bind& bind) {
  if (where.kind != Condition::Kind::And) return ComparisonRange(table, where, bind);
  // An equality picks fewest rows: it goes first.
  std::optional<KeyRange> best;
  for (const Condition& c : where.operands) {
    std::optional<KeyRange> range = ComparisonRange(table, c, bind);
    if (range && range->empty) return range;
    if (range && (!best || (c.op == Condition::Op::Equal && best->from != best->to)))
      best = std::move(range);
  }
  return best;
}

}  // namespace vorenta::sql
