#include "storage/jet/LongValue.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet {

LongValueBytes ViewLongValue(const PageSource& file, std::uint32_t rowPage, ByteSpan field,
                             const LazyText& what) {
  LongValueBytes value;
  if (field.size() < format::kLongValueHeaderSize)
    ThrowCorrupt(file.Name(), rowPage,
                 what.Text() + " holds " + std::to_string(field.size()) +
                     " bytes, less than a long-value field (12)");
  const std::uint32_t word = Get32(field, 0);
  const std::size_t length = word & format::kLongValueLengthMask;
  const std::uint32_t kind = word & ~format::kLongValueLengthMask;
  if (length == 0) return value;
  if (length > static_cast<std::uint64_t>(file.PageCount()) * kPageSize)
    ThrowCorrupt(
        file.Name(), rowPage,
        what.Text() + " claims " + std::to_string(length) + " bytes, more than the file holds");
  const std::uint32_t pointer = Get32(field, format::kLongValuePointerOffset);

  if (kind == format::kLongValueInline) {
    const ByteSpan data = field.subspan(format::kLongValueHeaderSize);
    if (length > data.size())
      ThrowCorrupt(file.Name(), rowPage,
                   what.Text() + " claims " + std::to_string(length) +
                       " inline bytes but the row holds " + std::to_string(data.size()));
    value.bytes = data.first(length);
    return value;
  }
  if (kind == format::kLongValueSingleRow) {
    const RowData row = FindRow(file, pointer, what);
    const ByteSpan data = row.Data();
    if (length > data.size())
      ThrowCorrupt(file.Name(), row.pageNumber,
                   what.Text() + " claims " + std::to_string(length) +
                       " bytes but its LVAL row holds " + std::to_string(data.size()));
    value.page = row.page;
    value.bytes = data.first(length);
    return value;
  }
  if (kind != 0)
    ThrowCorrupt(file.Name(), rowPage, what.Text() + " has an unknown long-value storage kind");

  Bytes& out = value.chained;
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t next = pointer; out.size() < length;) {
    if (next == 0)
      ThrowCorrupt(file.Name(), rowPage,
                   what.Text() + ": its LVAL chain ends after " + std::to_string(out.size()) +
                       " of " + std::to_string(length) + " bytes");
    if (!seen.insert(next).second)
      ThrowCorrupt(file.Name(), PointerPage(next),
                   what.Text() + ": its LVAL chain comes back to row " +
                       std::to_string(PointerRow(next)) + " (a loop)");
    const RowData row = FindRow(file, next, what);
    const ByteSpan data = row.Data();
    if (data.size() <= format::kLongValueChainLinkSize)
      ThrowCorrupt(
          file.Name(), row.pageNumber,
          what.Text() + ": LVAL chain row " + std::to_string(PointerRow(next)) + " holds no data");
    next = Get32(data, 0);
    const ByteSpan chunk = data.subspan(format::kLongValueChainLinkSize);
    const std::size_t take = std::min(chunk.size(), length - out.size());
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
  }
  value.bytes = out;
  return value;
}

Bytes ReadLongValue(const PageSource& file, std::uint32_t rowPage, ByteSpan field,
                    const LazyText& what) {
  LongValueBytes value = ViewLongValue(file, rowPage, field, what);
  if (!value.chained.empty()) return std::move(value.chained);
  return Bytes(value.bytes.begin(), value.bytes.end());
}

namespace {

using format::kLongValueHeaderSize;
constexpr std::size_t kMaxInline = 64;
constexpr std::size_t kMaxRowData = 4076;  // a whole page: 4096 - 14 - 2 - 4
constexpr std::size_t kMaxChainRows = 600000;

[[noreturn]] void Bad(const Pager& pager, std::uint32_t page, const std::string& what) {
  ThrowCorrupt(pager.Path(), page, "a long value " + what);
}

// `kind` is format::kLongValueInline, kLongValueSingleRow or kLongValueChained.
std::vector<std::uint8_t> Header(std::size_t length, std::uint32_t kind, std::uint32_t pointer) {
  std::vector<std::uint8_t> h(kLongValueHeaderSize, 0);
  Put24(h.data(), 0, static_cast<std::uint32_t>(length));
  h[3] = static_cast<std::uint8_t>(kind >> 24);
  Put32(h.data(), format::kLongValuePointerOffset, pointer);
  return h;
}

}  // namespace

// A new long-value page goes into the column's map and its free-space map:
// both must be maps of long-value pages (a damaged definition can name
// another table's map). A map's first page tells, at the cost of one page;
// checked before the value's first row is written, once per map.
void LongValues::RequireLongValueMaps(const Column& column) {
  for (std::uint32_t map : {column.ownedPagesMap, column.freePagesMap}) {
    if (!checkedMaps_.insert(map).second) continue;
    for (std::uint32_t first : maps_.Lowest(map, 1)) {
      const std::uint8_t* p = pager_.Page(first);
      if (!datapage::IsDataPageOf(p, format::kLvalOwner))
        Bad(pager_, first,
            "column '" + column.name + "' has a usage map whose page " + std::to_string(first) +
                " is not a long-value page");
    }
  }
}

std::uint32_t LongValues::AddRow(const Column& column, std::span<const std::uint8_t> row) {
  std::optional<std::uint32_t> page;
  for (std::uint32_t candidate : maps_.RoomCandidates(column.freePagesMap)) {
    const std::uint8_t* p = pager_.Page(candidate);
    if (datapage::IsDataPageOf(p, format::kLvalOwner) && datapage::CanAdd(p, row.size())) {
      page = candidate;
      break;
    }
  }
  if (!page) {
    page = maps_.AllocateFor(column.ownedPagesMap);
    datapage::Init(pager_.Write(*page), format::kLvalOwner);
  }
  std::uint8_t* p = pager_.Write(*page);
  const std::uint16_t slot = datapage::AddRow(pager_.Path(), p, row, 0, *page);
  maps_.Set(column.freePagesMap, *page, datapage::HasRoom(p));
  return (*page << 8) | slot;
}

std::vector<std::uint8_t> LongValues::Write(const Column& column,
                                            std::span<const std::uint8_t> data) {
  if (data.size() >= (1u << 24))
    throw JetError(ErrorKind::Constraint, "The value is too large for a long value.");
  if (data.size() <= kMaxInline) {
    auto field = Header(data.size(), format::kLongValueInline, 0);
    field.insert(field.end(), data.begin(), data.end());
    return field;
  }
  RequireLongValueMaps(column);
  if (data.size() <= kMaxRowData)
    return Header(data.size(), format::kLongValueSingleRow, AddRow(column, data));
  // Chain: written last piece first, so each row knows its successor.
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < data.size(); at += kMaxRowData) starts.push_back(at);
  std::uint32_t next = 0;
  for (std::size_t i = starts.size(); i-- > 0;) {
    const std::size_t len = std::min(kMaxRowData, data.size() - starts[i]);
    std::vector<std::uint8_t> row(4, 0);
    Put32(row.data(), 0, next);
    row.insert(row.end(), data.begin() + static_cast<std::ptrdiff_t>(starts[i]),
               data.begin() + static_cast<std::ptrdiff_t>(starts[i] + len));
    next = AddRow(column, row);
  }
  return Header(data.size(), format::kLongValueChained, next);
}

// The LVAL row `pointer` names, checked as the read side checks it and on a
// long-value page: a change frees what it points at.
RowData LongValues::LvalRow(std::uint32_t pointer) {
  const RowData row = FindRow(pager_, pointer, "a long value");
  if (datapage::Owner(row.page->data()) != format::kLvalOwner)
    Bad(pager_, row.pageNumber,
        "points at row " + std::to_string(PointerRow(pointer)) +
            ", which is not on a long-value page");
  return row;
}

std::vector<std::uint32_t> LongValues::Rows(std::span<const std::uint8_t> field) {
  if (field.size() < kLongValueHeaderSize) Bad(pager_, 0, "header is cut short");
  const std::uint32_t kind = Get32(field.data(), 0) & ~format::kLongValueLengthMask;
  std::vector<std::uint32_t> rows;
  if (kind == format::kLongValueInline) return rows;
  std::uint32_t ptr = Get32(field.data(), format::kLongValuePointerOffset);
  if (kind == format::kLongValueSingleRow) {
    LvalRow(ptr);
    return {ptr};
  }
  if (kind != format::kLongValueChained) Bad(pager_, ptr >> 8, "has an unknown storage kind");
  std::unordered_set<std::uint32_t> seen;
  while (ptr != 0) {
    if (rows.size() > kMaxChainRows || !seen.insert(ptr).second)
      Bad(pager_, ptr >> 8, "chain loops");
    rows.push_back(ptr);
    const RowData row = LvalRow(ptr);
    if (row.Data().size() < format::kLongValueChainLinkSize)
      Bad(pager_, row.pageNumber, "chain row is cut short");
    ptr = Get32(row.Data(), 0);
  }
  return rows;
}

std::vector<std::uint8_t> LongValues::Read(std::span<const std::uint8_t> field,
                                           std::uint32_t rowPage) {
  return ReadLongValue(pager_, rowPage, field, "a long value");
}

void LongValues::Free(const Column& column, std::span<const std::uint8_t> field) {
  const auto rows = Rows(field);
  // Every row is checked before the first is freed, so that a damaged value
  // changes nothing; a row outside the column's pages is another value's.
  for (std::uint32_t ptr : rows)
    if (!maps_.Test(column.ownedPagesMap, ptr >> 8))
      Bad(pager_, ptr >> 8,
          "of column '" + column.name + "' points at page " + std::to_string(ptr >> 8) +
              ", which is not one of the column's pages");
  if (!rows.empty()) RequireLongValueMaps(column);
  for (std::uint32_t ptr : rows) {
    const std::uint32_t page = ptr >> 8;
    std::uint8_t* p = pager_.Write(page);
    // The freed row stays an empty slot without the deletion flag: nothing
    // points at it any more, and mdb-reader (3.2.0) takes the end of a
    // long-value row from the previous slot without masking its flags.
    datapage::ReplaceRow(pager_.Path(), p, static_cast<std::uint16_t>(ptr & 0xFF), {}, 0, page);
    if (datapage::HoldsNoRows(pager_.Path(), p, page))
      Release(column, page);
    else
      maps_.Set(column.freePagesMap, page, datapage::HasRoom(p));
  }
}

// A long-value page left without rows goes back to the file: a new value's
// chain needs whole pages, which a page that ever held two rows can no longer
// give (its slot table keeps both slots).
void LongValues::Release(const Column& column, std::uint32_t page) {
  maps_.Set(column.freePagesMap, page, false);
  maps_.Set(column.ownedPagesMap, page, false);
  maps_.Free(page);
}

}  // namespace vorenta::jet
