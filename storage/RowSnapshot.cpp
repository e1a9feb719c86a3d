#include "storage/RowSnapshot.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorenta::storage {
namespace {

using Data = jet::Value::Data;

// Rows share blocks of this size; a row of more than an eighth of it (a long
// memo) gets a block of its own, so that a block's unused end stays small.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kOwnBlockFrom = kBlockSize / 8;

constexpr std::size_t kIdSize = sizeof(std::uint32_t) + sizeof(std::uint8_t);

template <typename T>
constexpr bool kHasLength = std::is_same_v<T, std::string> || std::is_same_v<T, jet::Bytes>;

// Lengths take 7 bits a byte, low bits first, so a short text costs one.
std::size_t LengthSize(std::size_t length) {
  std::size_t size = 1;
  for (; length >= 0x80; length >>= 7) ++size;
  return size;
}

std::byte* PutLength(std::byte* out, std::size_t length) {
  for (; length >= 0x80; length >>= 7) *out++ = static_cast<std::byte>((length & 0x7F) | 0x80);
  *out++ = static_cast<std::byte>(length);
  return out;
}

std::size_t GetLength(const std::byte*& in) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<std::size_t>(*in++);
    length |= (byte & 0x7F) << shift;
    if (byte < 0x80) return length;
  }
}

template <typename T>
std::size_t PayloadSize(const T& value) {
  if constexpr (std::is_same_v<T, std::monostate>) {
    return 0;
  } else if constexpr (kHasLength<T>) {
    return LengthSize(value.size()) + value.size();
  } else {
    static_assert(std::is_trivially_copyable_v<T>);
    return sizeof(T);
  }
}

std::size_t PackedSize(const jet::Value& value) {
  return 1 + std::visit([](const auto& v) { return PayloadSize(v); }, value.data());
}

std::byte* Pack(std::byte* out, const jet::Value& value) {
  *out++ = static_cast<std::byte>(value.data().index());
  return std::visit(
      [out](const auto& v) mutable {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return out;
        } else if constexpr (kHasLength<T>) {
          out = PutLength(out, v.size());
          if (!v.empty()) std::memcpy(out, v.data(), v.size());
          return out + v.size();
        } else {
          std::memcpy(out, &v, sizeof v);
          return out + sizeof v;
        }
      },
      value.data());
}

// Unpacks a value of alternative I from `in`, leaving `in` past it.
template <std::size_t I>
jet::Value Unpack(const std::byte*& in) {
  using T = std::variant_alternative_t<I, Data>;
  if constexpr (std::is_same_v<T, std::monostate>) {
    return {};
  } else if constexpr (kHasLength<T>) {
    const std::size_t length = GetLength(in);
    const auto* first = reinterpret_cast<const typename T::value_type*>(in);
    in += length;
    return Data(std::in_place_index<I>, first, first + length);
  } else {
    T v;
    std::memcpy(&v, in, sizeof v);
    in += sizeof v;
    return Data(std::in_place_index<I>, v);
  }
}

// Steps `in` over a value of alternative I.
template <std::size_t I>
void Skip(const std::byte*& in) {
  using T = std::variant_alternative_t<I, Data>;
  if constexpr (kHasLength<T>) {
    in += GetLength(in);
  } else if constexpr (!std::is_same_v<T, std::monostate>) {
    in += sizeof(T);
  }
}

using Unpacker = jet::Value (*)(const std::byte*&);
using Skipper = void (*)(const std::byte*&);

template <std::size_t... I>
constexpr std::array<Unpacker, sizeof...(I)> Unpackers(std::index_sequence<I...>) {
  return {&Unpack<I>...};
}
template <std::size_t... I>
constexpr std::array<Skipper, sizeof...(I)> Skippers(std::index_sequence<I...>) {
  return {&Skip<I>...};
}

constexpr auto kAlternatives = std::make_index_sequence<std::variant_size_v<Data>>();
constexpr std::array<Unpacker, std::variant_size_v<Data>> kUnpack = Unpackers(kAlternatives);
constexpr std::array<Skipper, std::variant_size_v<Data>> kSkip = Skippers(kAlternatives);

jet::Value UnpackValue(const std::byte*& in) {
  const auto index = static_cast<std::size_t>(*in++);
  return kUnpack[index](in);
}

void SkipValue(const std::byte*& in) {
  const auto index = static_cast<std::size_t>(*in++);
  kSkip[index](in);
}

}  // namespace

RowSnapshot::RowSnapshot(std::string table, std::vector<std::string> columnNames,
                         std::vector<jet::ColumnType> columnTypes)
    : table_(std::move(table)),
      columnNames_(std::move(columnNames)),
      columnTypes_(std::move(columnTypes)) {
  if (columnNames_.size() != columnTypes_.size())
    throw std::invalid_argument("a row snapshot needs one type per column name");
}

RowSnapshot::RowSnapshot(RowSnapshot&&) noexcept = default;
RowSnapshot& RowSnapshot::operator=(RowSnapshot&&) noexcept = default;
RowSnapshot::~RowSnapshot() = default;

std::byte* RowSnapshot::Allocate(std::size_t size) {
  if (size >= kOwnBlockFrom) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    return blocks_.back().get();
  }
  if (size > freeSize_) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
    free_ = blocks_.back().get();
    freeSize_ = kBlockSize;
  }
  std::byte* room = free_;
  free_ += size;
  freeSize_ -= size;
  return room;
}

void RowSnapshot::Append(jet::RowId id, std::span<const jet::Value> values,
                         std::span<const std::size_t> positions) {
  if (positions.size() != ColumnCount())
    throw std::invalid_argument("a row of " + std::to_string(positions.size()) +
                                " values for a snapshot of " + std::to_string(ColumnCount()) +
                                " columns");
  std::size_t size = kIdSize;
  for (const std::size_t p : positions) {
    if (p >= values.size()) throw std::invalid_argument("a row without a value for a column");
    size += PackedSize(values[p]);
  }
  std::byte* out = Allocate(size);
  const std::byte* start = out;
  std::memcpy(out, &id.page, sizeof id.page);
  out += sizeof id.page;
  *out++ = static_cast<std::byte>(id.row);
  for (const std::size_t p : positions) out = Pack(out, values[p]);
  rows_.push_back(start);
}

void RowSnapshot::Erase(std::size_t row) {
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

jet::RowId RowSnapshot::Id(std::size_t row) const {
  const std::byte* in = rows_[row];
  jet::RowId id;
  std::memcpy(&id.page, in, sizeof id.page);
  id.row = static_cast<std::uint8_t>(in[sizeof id.page]);
  return id;
}

jet::Value RowSnapshot::Cell(std::size_t row, std::size_t column) const {
  const std::byte* in = rows_[row] + kIdSize;
  for (std::size_t c = 0; c < column; ++c) SkipValue(in);
  return UnpackValue(in);
}

std::vector<jet::Value> RowSnapshot::Values(std::size_t row) const {
  const std::byte* in = rows_[row] + kIdSize;
  std::vector<jet::Value> values;
  values.reserve(ColumnCount());
  for (std::size_t c = 0; c < ColumnCount(); ++c) values.push_back(UnpackValue(in));
  return values;
}

}  // namespace vorenta::storage
