#include "storage/jet/Table.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

#include "storage/jet/DataPage.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Names.h"
#include "storage/jet/Pager.h"
#include "storage/jet/RowCodec.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet {
namespace {

constexpr int kMaxOverflowHops = 8;

// Checks that `page` is a data page of the table whose TDEF is `tdef`.
void CheckOwner(const PageSource& file, std::uint32_t pageNumber, ByteSpan page, std::uint32_t tdef,
                const std::string& table) {
  SlotCount(file, pageNumber, page);
  const std::uint32_t owner = DataPageOwner(page);
  if (owner != tdef)
    ThrowCorrupt(file.Name(), pageNumber,
                 "data page of table '" + table + "' (definition on page " + std::to_string(tdef) +
                     ") belongs to " +
                     (owner == format::kLvalOwner ? std::string("long values")
                                                  : "page " + std::to_string(owner)));
}

// Column positions come from the caller, not the file: a bad one is a bug.
void CheckPositions(std::span<const std::size_t> columns, std::size_t count,
                    const std::string& table) {
  for (std::size_t c : columns)
    if (c >= count)
      throw std::out_of_range("column position " + std::to_string(c) + " past the " +
                              std::to_string(count) + " columns of table '" + table + "'");
}

}  // namespace

Table::Table(const PageSource& file, std::string name, std::uint32_t definitionPage)
    : file_(&file), name_(std::move(name)), def_(DecodeTableDef(file, definitionPage, name_)) {}

const Column* Table::FindColumn(std::string_view name) const {
  const std::u16string folded = FoldedUtf16(name);
  for (const auto& c : def_.columns)
    if (FoldedUtf16(c.name) == folded) return &c;
  return nullptr;
}

Cursor Table::Scan(RowOrder order) const {
  std::vector<std::size_t> all(def_.columns.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return Cursor(*this, order, std::move(all));
}

Cursor Table::Scan(RowOrder order, std::span<const std::size_t> columns) const {
  CheckPositions(columns, def_.columns.size(), name_);
  return Cursor(*this, order, std::vector<std::size_t>(columns.begin(), columns.end()));
}

Cursor::Cursor(const Table& table, RowOrder order, std::vector<std::size_t> columns)
    : table_(&table), order_(order), columns_(std::move(columns)) {
  for (std::size_t c = 0; c < table.def_.columns.size(); ++c)
    if (std::find(columns_.begin(), columns_.end(), c) == columns_.end()) others_.push_back(c);
  pages_ = DecodeUsageMap(*table.file_, table.def_.ownedPagesMap,
                          "usage map of table '" + table.name_ + "'");
}

bool Cursor::LoadPage() {
  const PageSource& file = *table_->file_;
  while (pageIndex_ < pages_.size()) {
    const std::uint32_t n = pages_[pageIndex_++];
    const std::string who = "table '" + table_->name_ + "'";
    page_ = file.Read(n, who.c_str());
    CheckOwner(file, n, *page_, table_->def_.firstPage, table_->name_);
    slotCount_ = SlotCount(file, n, *page_);
    nextSlot_ = 0;
    id_.page = n;
    if (slotCount_ > 0) return true;
  }
  page_.reset();
  return false;
}

bool Cursor::Next() {
  for (;;) {
    if (!page_ || nextSlot_ >= slotCount_) {
      if (!LoadPage()) return false;
    }
    if (ReadSlot(nextSlot_++)) return true;
  }
}

// Reads slot `slot` of the current page; false when it yields no row here.
bool Cursor::ReadSlot(std::uint16_t slot) {
  const PageSource& file = *table_->file_;
  const TableDef& def = table_->def_;
  const std::uint32_t pageNumber = id_.page;
  const SlotInfo s = jet::ReadSlot(file, pageNumber, *page_, slot);
  if (s.state == SlotState::Deleted) return false;
  if (order_ == RowOrder::Jet && s.state == SlotState::Moved) return false;
  if (order_ == RowOrder::Pages && s.state == SlotState::Overflow) return false;
  id_.row = static_cast<std::uint8_t>(slot);
  if (s.state != SlotState::Overflow) {
    DecodeCurrent(page_, pageNumber, slot, s.start, s.end);
    return true;
  }
  // An overflow pointer: the row lives on, possibly after further moves.
  PageRef page = page_;
  SlotInfo at = s;
  std::uint32_t atPage = pageNumber;
  std::uint16_t atSlot = slot;
  for (int hop = 0;; ++hop) {
    if (hop == kMaxOverflowHops)
      ThrowCorrupt(file.Name(), pageNumber,
                   "row " + std::to_string(slot) + " of table '" + table_->name_ +
                       "' is moved more than " + std::to_string(kMaxOverflowHops) +
                       " times (a loop?)");
    if (static_cast<std::size_t>(at.end - at.start) < format::kRowPointerSize)
      ThrowCorrupt(file.Name(), atPage,
                   "overflow row " + std::to_string(atSlot) + " of table '" + table_->name_ +
                       "' is too short for a row pointer");
    const std::uint32_t pointer = Get32(*page, at.start);
    atPage = PointerPage(pointer);
    atSlot = PointerRow(pointer);
    const std::string who = "overflow row " + std::to_string(slot) + " on page " +
                            std::to_string(pageNumber) + " of table '" + table_->name_ + "'";
    page = file.Read(atPage, who.c_str());
    CheckOwner(file, atPage, *page, def.firstPage, table_->name_);
    if (atSlot >= SlotCount(file, atPage, *page))
      ThrowCorrupt(file.Name(), atPage,
                   who + " points at row " + std::to_string(atSlot) + ", past the page's rows");
    at = jet::ReadSlot(file, atPage, *page, atSlot);
    if (at.state == SlotState::Overflow) continue;
    if (at.state == SlotState::Deleted)
      ThrowCorrupt(file.Name(), atPage, who + " points at a deleted row");
    break;
  }
  DecodeCurrent(std::move(page), atPage, atSlot, at.start, at.end);
  return true;
}

// Makes the row at [start, end) of `page` the current one and decodes the
// scan's columns; the others are null.
void Cursor::DecodeCurrent(PageRef page, std::uint32_t pageNumber, std::uint16_t slot,
                           std::uint16_t start, std::uint16_t end) {
  rowPage_ = std::move(page);
  rowPageNumber_ = pageNumber;
  rowSlot_ = slot;
  rowStart_ = start;
  rowEnd_ = end;
  const RowReader row(*table_->file_, table_->def_, table_->name_, pageNumber, slot,
                      ByteSpan(*rowPage_).subspan(start, end - start));
  values_.resize(table_->def_.columns.size());
  for (std::size_t c : columns_) values_[c] = row.Decode(c);
  for (std::size_t c : others_) values_[c] = Value();
}

void Cursor::Fetch(std::span<const std::size_t> columns) {
  if (!rowPage_) throw std::logic_error("Cursor::Fetch before the first row");
  CheckPositions(columns, values_.size(), table_->name_);
  const RowReader row(*table_->file_, table_->def_, table_->name_, rowPageNumber_, rowSlot_,
                      ByteSpan(*rowPage_).subspan(rowStart_, rowEnd_ - rowStart_));
  for (std::size_t c : columns) values_[c] = row.Decode(c);
}

}  // namespace vorenta::jet
