#include "storage/sql/IndexRange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "storage/sql/FieldText.h"
#include "storage/sql/LikePattern.h"

namespace vorenta::sql {
namespace {

using jet::ColumnKeyRange;
using Op = Condition::Op;

// For choosing among indexes: how few rows a range is likely to hold.
enum class Narrowness { OneEnd, BothEnds, OneValue };

struct Candidate {
  const jet::Index* index = nullptr;
  std::vector<ColumnKeyRange> ranges;  // none: no row can match
  Narrowness narrowness = Narrowness::OneEnd;
};

// A stored text with a lone surrogate reads as U+FFFD there, which the
// General order passes over, while its index entry keys the surrogate: a
// value holding U+FFFD may equal texts whose keys are not its own.
constexpr char16_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// The index that answers comparisons of `column`: one it leads whose keys
// the engine knows, of the fewest columns (the smallest entries).
const jet::Index* IndexLedBy(const jet::Table& table, const jet::Column& column) {
  if (!jet::CanIndexColumn(column)) return nullptr;
  const jet::Index* best = nullptr;
  for (const jet::Index& index : table.Indexes())
    if (!index.columns.empty() && index.columns.front().columnNumber == column.number &&
        (!best || index.columns.size() < best->columns.size()))
      best = &index;
  return best;
}

Candidate Between(const jet::Index* index, std::optional<std::string> low,
                  std::optional<std::string> high, Narrowness narrowness) {
  return {index, {ColumnKeyRange{std::move(low), std::move(high)}}, narrowness};
}

// The Longs from `low` to `high` (whole numbers, or infinite for an open
// end), as a range of their keys.
Candidate LongRange(const jet::Index* index, const jet::Column& column, double low, double high,
                    Narrowness narrowness) {
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (low > kMax || high < kMin || low > high) return {index, {}, {}};
  const auto key = [&](double n) {
    return jet::ColumnKey(column, jet::Value(static_cast<std::int32_t>(n)));
  };
  std::optional<std::string> from, to;
  if (low >= kMin) from = key(low);
  if (high <= kMax) to = key(high);
  return Between(index, std::move(from), std::move(to), narrowness);
}

// The whole numbers `op` v keeps (= 2.5 none).
Candidate LongComparison(const jet::Index* index, const jet::Column& column, Op op, double v) {
  double low = -INFINITY, high = INFINITY;
  if (op == Op::Equal || op == Op::GreaterOrEqual) low = std::ceil(v);
  if (op == Op::Greater) low = std::floor(v) + 1;
  if (op == Op::Equal || op == Op::LessOrEqual) high = std::floor(v);
  if (op == Op::Less) high = std::ceil(v) - 1;
  return LongRange(index, column, low, high,
                   op == Op::Equal ? Narrowness::OneValue : Narrowness::OneEnd);
}

// Texts compare as the index keys them: '=' through the case fold, which
// keeps every text's General key (letters of either case have the same
// codes), the others by the General key itself; LIKE by the primary codes
// of the characters its pattern starts with.
std::optional<Candidate> TextRange(const jet::Index* index, const jet::Column& column, Op op,
                                   const std::string& value, const std::string& other) {
  if (op == Op::Like) {
    const std::u16string prefix = LikePattern(value).LiteralPrefix();
    if (prefix.find(kReplacement) != std::u16string::npos) return std::nullopt;
    std::string key = jet::GeneralPrefixKey(prefix);
    if (key.empty()) return std::nullopt;  // '%abc': every text may match
    return Between(index, key, key, Narrowness::BothEnds);
  }
  if (op == Op::Equal && value.find(kReplacementUtf8) != std::string::npos) return std::nullopt;
  std::string key = jet::ColumnKey(column, jet::Value(value));
  if (op == Op::Between) {
    std::string otherKey = jet::ColumnKey(column, jet::Value(other));
    if (otherKey < key) std::swap(key, otherKey);
    return Between(index, std::move(key), std::move(otherKey), Narrowness::BothEnds);
  }
  switch (op) {
    case Op::Equal:
      return Between(index, key, key, Narrowness::OneValue);
    case Op::Less:
    case Op::LessOrEqual:
      return Between(index, std::nullopt, std::move(key), Narrowness::OneEnd);
    default:
      return Between(index, std::move(key), std::nullopt, Narrowness::OneEnd);
  }
}

std::optional<Candidate> ComparisonRange(const jet::Table& table, const Condition& c,
                                         const RowFilter::Bind& bind) {
  if (c.op == Op::NotEqual || c.op == Op::IsNull || c.op == Op::IsNotNull) return std::nullopt;
  const jet::Column* column = table.FindColumn(c.column);
  const jet::Index* index = column ? IndexLedBy(table, *column) : nullptr;
  if (!index) return std::nullopt;
  const bool between = c.op == Op::Between;
  const jet::Value& value = bind(c.value);
  const jet::Value& other = between ? bind(c.between) : value;
  // A null keeps no row, which the filter says as well.
  if (value.IsNull() || other.IsNull()) return std::nullopt;
  if (column->type == jet::ColumnType::Text)
    return TextRange(index, *column, c.op, FieldText(value), FieldText(other));
  if (c.op == Op::Like) return std::nullopt;
  const std::optional<double> v = ComparedNumber(value), w = ComparedNumber(other);
  // A text that is no number: the filter says what it means.
  if (!v || !w || !std::isfinite(*v) || !std::isfinite(*w)) return std::nullopt;
  if (between)
    return LongRange(index, *column, std::ceil(std::min(*v, *w)), std::floor(std::max(*v, *w)),
                     Narrowness::BothEnds);
  return LongComparison(index, *column, c.op, *v);
}

// The bounds of a range, as the sets of keys they leave in: a low end keeps
// the keys from it on, a high end the keys up to it and those starting it.
const std::optional<std::string>& HigherLow(const std::optional<std::string>& a,
                                            const std::optional<std::string>& b) {
  if (!a) return b;
  if (!b) return a;
  return *a < *b ? b : a;
}

const std::optional<std::string>& LowerHigh(const std::optional<std::string>& a,
                                            const std::optional<std::string>& b) {
  if (!a) return b;
  if (!b) return a;
  if (b->starts_with(*a)) return b;
  if (a->starts_with(*b)) return a;
  return *a < *b ? a : b;
}

bool HoldsNoKey(const ColumnKeyRange& r) {
  return r.low && r.high && *r.low > *r.high && !r.low->starts_with(*r.high);
}

// Every range of `b` laid over every range of `a`, on one index: the keys
// both conditions leave in. Past a few dozen pairs the narrower side stays
// alone, which holds at least as many keys.
void Narrow(Candidate& a, const Candidate& b) {
  constexpr std::size_t kMaxPairs = 64;
  if (a.ranges.size() * b.ranges.size() > kMaxPairs) {
    if (b.narrowness > a.narrowness) a = b;
    return;
  }
  std::vector<ColumnKeyRange> both;
  bool bounded = true;
  for (const ColumnKeyRange& x : a.ranges)
    for (const ColumnKeyRange& y : b.ranges) {
      ColumnKeyRange r{HigherLow(x.low, y.low), LowerHigh(x.high, y.high)};
      if (HoldsNoKey(r)) continue;
      bounded = bounded && r.low && r.high;
      both.push_back(std::move(r));
    }
  a.ranges = std::move(both);
  a.narrowness = std::max(a.narrowness, b.narrowness);
  if (bounded) a.narrowness = std::max(a.narrowness, Narrowness::BothEnds);
}

std::optional<Candidate> RangeOf(const jet::Table& table, const Condition& c,
                                 const RowFilter::Bind& bind);

// An operand's range holds every row AND keeps; those on one index narrow
// one another, and the narrowest index is taken.
std::optional<Candidate> AndRange(const jet::Table& table, const Condition& c,
                                  const RowFilter::Bind& bind) {
  std::vector<Candidate> found;  // one an index
  for (const Condition& operand : c.operands) {
    std::optional<Candidate> range = RangeOf(table, operand, bind);
    if (!range) continue;
    auto same = std::find_if(found.begin(), found.end(),
                             [&](const Candidate& f) { return f.index == range->index; });
    if (same == found.end()) {
      found.push_back(std::move(*range));
      same = found.end() - 1;
    } else {
      Narrow(*same, *range);
    }
    if (same->ranges.empty()) return *same;
  }
  if (found.empty()) return std::nullopt;
  return *std::max_element(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.narrowness < b.narrowness;
  });
}

// OR keeps the rows of every operand: the union of their ranges, when one
// index answers them all.
std::optional<Candidate> OrRange(const jet::Table& table, const Condition& c,
                                 const RowFilter::Bind& bind) {
  Candidate all{nullptr, {}, Narrowness::OneValue};
  for (const Condition& operand : c.operands) {
    std::optional<Candidate> range = RangeOf(table, operand, bind);
    if (!range) return std::nullopt;
    if (range->ranges.empty()) {  // keeps no row
      if (!all.index) all.index = range->index;
      continue;
    }
    if (!all.ranges.empty() && range->index != all.index) return std::nullopt;
    all.index = range->index;
    all.ranges.insert(all.ranges.end(), range->ranges.begin(), range->ranges.end());
    all.narrowness = std::min(all.narrowness, range->narrowness);
  }
  return all;
}

std::optional<Candidate> RangeOf(const jet::Table& table, const Condition& c,
                                 const RowFilter::Bind& bind) {
  switch (c.kind) {
    case Condition::Kind::Compare:
      return ComparisonRange(table, c, bind);
    case Condition::Kind::And:
      return AndRange(table, c, bind);
    case Condition::Kind::Or:
      return OrRange(table, c, bind);
    case Condition::Kind::Not:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<KeyRange> IndexRangeFor(const jet::Table& table, const Condition& where,
                                      const RowFilter::Bind& bind) {
  std::optional<Candidate> found = RangeOf(table, where, bind);
  if (!found) return std::nullopt;
  return KeyRange{found->index, std::move(found->ranges)};
}

}  // namespace vorenta::sql
