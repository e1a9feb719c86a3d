#include "storage/jet/Table.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Format.h"
#include "storage/jet/IndexKey.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/Names.h"
#include "storage/jet/Pager.h"
#include "storage/jet/RowCodec.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/UsageMap.h"

namespace vorenta::jet {
namespace {

constexpr int kMaxOverflowHops = 8;

// Checks that `page` is a data page of the table whose TDEF is `tdef`.
void CheckOwner(const PageSource& file, std::uint32_t pageNumber, ByteSpan page, std::uint32_t tdef,
                const std::string& table) {
  datapage::SlotCount(file.Name(), page.data(), pageNumber);
  if (!datapage::IsDataPageOf(page.data(), tdef)) {
    const std::uint32_t owner = datapage::Owner(page.data());
    ThrowCorrupt(file.Name(), pageNumber,
                 "data page of table '" + table + "' (definition on page " + std::to_string(tdef) +
                     ") belongs to " +
                     (owner == format::kLvalOwner ? std::string("long values")
                                                  : "page " + std::to_string(owner)));
  }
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
  return Cursor(*this, order, std::move(all), DataPages());
}

Cursor Table::Scan(RowOrder order, std::span<const std::size_t> columns) const {
  return Scan(order, columns, DataPages());
}

std::vector<std::uint32_t> Table::DataPages() const {
  return DecodeUsageMap(*file_, def_.ownedPagesMap, "usage map of table '" + name_ + "'");
}

Cursor Table::Scan(RowOrder order, std::span<const std::size_t> columns,
                   std::vector<std::uint32_t> pages) const {
  CheckPositions(columns, def_.columns.size(), name_);
  return Cursor(*this, order, std::vector<std::size_t>(columns.begin(), columns.end()),
                std::move(pages));
}

Cursor::Cursor(const Table& table, RowOrder order, std::vector<std::size_t> columns,
               std::vector<std::uint32_t> pages)
    : table_(&table), order_(order), columns_(std::move(columns)), pages_(std::move(pages)) {
  for (std::size_t c = 0; c < table.def_.columns.size(); ++c)
    if (std::find(columns_.begin(), columns_.end(), c) == columns_.end()) others_.push_back(c);
}

bool Cursor::LoadPage() {
  const PageSource& file = *table_->file_;
  while (pageIndex_ < pages_.size()) {
    const std::uint32_t n = pages_[pageIndex_++];
    page_ = file.Read(n, [this] { return "table '" + table_->name_ + "'"; });
    CheckOwner(file, n, *page_, table_->def_.firstPage, table_->name_);
    slotCount_ = datapage::SlotCount(file.Name(), page_->data(), n);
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

bool Cursor::Seek(RowId id) {
  const PageSource& file = *table_->file_;
  if (!page_ || id_.page != id.page) {
    page_ = file.Read(id.page, [this] { return "table '" + table_->name_ + "'"; });
    CheckOwner(file, id.page, *page_, table_->def_.firstPage, table_->name_);
    slotCount_ = datapage::SlotCount(file.Name(), page_->data(), id.page);
    id_.page = id.page;
  }
  row_.reset();
  if (id.row >= slotCount_) return false;
  nextSlot_ = static_cast<std::uint16_t>(id.row + 1);
  return ReadSlot(id.row);
}

// Reads slot `slot` of the current page; false when it yields no row here.
bool Cursor::ReadSlot(std::uint16_t slot) {
  const PageSource& file = *table_->file_;
  const TableDef& def = table_->def_;
  const std::uint32_t pageNumber = id_.page;
  const datapage::Slot s = datapage::ReadSlot(file.Name(), page_->data(), slot, pageNumber);
  if (s.IsDeleted()) return false;
  if (order_ == RowOrder::Jet && s.IsMoved()) return false;
  if (order_ == RowOrder::Pages && s.IsOverflow()) return false;
  id_.row = static_cast<std::uint8_t>(slot);
  if (!s.IsOverflow()) {
    DecodeCurrent(page_, pageNumber, slot, s.begin, s.end);
    return true;
  }
  // An overflow pointer: the row lives on, possibly after further moves.
  PageRef page = page_;
  datapage::Slot at = s;
  std::uint32_t atPage = pageNumber;
  std::uint16_t atSlot = slot;
  for (int hop = 0;; ++hop) {
    if (hop == kMaxOverflowHops)
      ThrowCorrupt(file.Name(), pageNumber,
                   "row " + std::to_string(slot) + " of table '" + table_->name_ +
                       "' is moved more than " + std::to_string(kMaxOverflowHops) +
                       " times (a loop?)");
    if (at.Size() < format::kRowPointerSize)
      ThrowCorrupt(file.Name(), atPage,
                   "overflow row " + std::to_string(atSlot) + " of table '" + table_->name_ +
                       "' is too short for a row pointer");
    const std::uint32_t pointer = Get32(*page, at.begin);
    atPage = PointerPage(pointer);
    atSlot = PointerRow(pointer);
    const auto who = [&] {
      return "overflow row " + std::to_string(slot) + " on page " + std::to_string(pageNumber) +
             " of table '" + table_->name_ + "'";
    };
    page = file.Read(atPage, who);
    CheckOwner(file, atPage, *page, def.firstPage, table_->name_);
    if (atSlot >= datapage::SlotCount(file.Name(), page->data(), atPage))
      ThrowCorrupt(file.Name(), atPage,
                   who() + " points at row " + std::to_string(atSlot) + ", past the page's rows");
    at = datapage::ReadSlot(file.Name(), page->data(), atSlot, atPage);
    if (at.IsOverflow()) continue;
    if (at.IsDeleted()) ThrowCorrupt(file.Name(), atPage, who() + " points at a deleted row");
    break;
  }
  DecodeCurrent(std::move(page), atPage, atSlot, at.begin, at.end);
  return true;
}

// Makes the row at [start, end) of `page` the current one and decodes the
// scan's columns; the others are null.
void Cursor::DecodeCurrent(PageRef page, std::uint32_t pageNumber, std::uint16_t slot,
                           std::size_t start, std::size_t end) {
  rowPage_ = std::move(page);
  // Its layout is checked once, here; CurrentRow() and Fetch() use it again.
  row_.emplace(*table_->file_, table_->def_, table_->name_, pageNumber, slot,
               ByteSpan(*rowPage_).subspan(start, end - start));
  values_.resize(table_->def_.columns.size());
  for (std::size_t c : columns_) row_->DecodeInto(c, values_[c]);
  for (std::size_t c : others_) values_[c] = Value();
}

void Cursor::Fetch(std::span<const std::size_t> columns) {
  if (!row_) throw std::logic_error("Cursor::Fetch before the first row");
  CheckPositions(columns, values_.size(), table_->name_);
  for (std::size_t c : columns) row_->DecodeInto(c, values_[c]);
}

const RowReader& Cursor::CurrentRow() const {
  if (!row_) throw std::logic_error("Cursor::CurrentRow before the first row");
  return *row_;
}

// Changes.

namespace {

constexpr std::size_t kMaxRowSize = 4060;

std::vector<std::uint8_t> PointerBytes(std::uint32_t page, std::uint16_t slot) {
  std::vector<std::uint8_t> p(4);
  Put32(p.data(), 0, (page << 8) | slot);
  return p;
}

// Jet numbers the rows of a Long AutoNumber column only.
bool NumberedOnInsert(const Column& c) { return c.IsAutoNumber() && c.type == ColumnType::Long; }

}  // namespace

Table::Table(Pager& pager, UsageMaps maps, std::string name, std::uint32_t definitionPage)
    : file_(&pager),
      pager_(&pager),
      maps_(maps),
      name_(std::move(name)),
      def_(DecodeTableDef(pager, definitionPage, name_)) {}

void Table::RequireChangeable() const {
  if (pager_ == nullptr || !pager_->Writable())
    throw JetError(ErrorKind::Unsupported,
                   "Table '" + name_ + "' of " + file_->Name() +
                       " cannot be changed: the database is open read-only.");
}

void Table::RequireWritable() const {
  for (const auto& index : def_.indexes) {
    const RealIndex& r = def_.realIndexes.at(index.realIndex);
    for (const auto& ic : r.columns) {
      auto c = std::find_if(def_.columns.begin(), def_.columns.end(),
                            [&](const Column& x) { return x.number == ic.columnNumber; });
      const std::string why = c == def_.columns.end() ? "it names a column the table does not have"
                                                      : IndexKeyRefusal(*c);
      if (!why.empty())
        throw JetError(ErrorKind::Unsupported,
                       "The engine cannot keep index '" + index.name + "' of table '" + name_ +
                           "' exact, so the table cannot be changed" +
                           (c == def_.columns.end() ? ": " : ": column '" + c->name + "': ") + why +
                           ".");
    }
  }
}

std::size_t Table::ColumnIndex(const std::string& name) const {
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (NamesEqual(def_.columns[i].name, name)) return i;
  throw JetError(ErrorKind::NotFound,
                 "The field '" + name + "' does not exist in table '" + name_ + "'.");
}

KeyBytes Table::KeyOf(const RealIndex& index, const std::vector<StoredField>& fields) const {
  KeyBytes key;
  for (const auto& ic : index.columns) {
    for (std::size_t i = 0; i < def_.columns.size(); ++i) {
      if (def_.columns[i].number != ic.columnNumber) continue;
      const auto part = EncodeKeyColumn(def_.columns[i], fields[i], ic.ascending);
      key.insert(key.end(), part.begin(), part.end());
    }
  }
  return key;
}

bool Table::CanComputeKeys(const std::vector<StoredField>& fields) const {
  try {
    RequireWritable();
    for (const auto& r : def_.realIndexes) KeyOf(r, fields);
    return true;
  } catch (const JetError& e) {
    if (e.Kind() != ErrorKind::Unsupported) throw;
    return false;
  }
}

bool Table::AnyKeyNull(const RealIndex& r, const std::vector<StoredField>& fields) const {
  for (const auto& ic : r.columns)
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
      if (def_.columns[i].number == ic.columnNumber && !fields[i]) return true;
  return false;
}

// Uniqueness is checked where each entry goes into its tree (IndexTree::Insert).
void Table::CheckKeys(const std::vector<StoredField>& fields, const std::vector<StoredField>* old) {
  for (const auto& r : def_.realIndexes) {
    if (old && KeyOf(r, *old) == KeyOf(r, fields)) continue;
    if ((r.flags & RealIndex::kRequired) && AnyKeyNull(r, fields))
      throw JetError(ErrorKind::Constraint, "Index or primary key cannot contain a Null value.");
  }
}

bool Table::HasEntry(const RealIndex& index, const std::vector<StoredField>& fields) const {
  if (!(index.flags & RealIndex::kIgnoreNulls)) return true;
  for (const auto& ic : index.columns)
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
      if (def_.columns[i].number == ic.columnNumber && fields[i]) return true;
  return false;
}

template <typename Change>
void Table::ForEachChangedEntry(const std::vector<StoredField>& fields, RowId id,
                                const std::vector<StoredField>* other, Change&& change) {
  for (auto& r : def_.realIndexes) {
    if (!HasEntry(r, fields)) continue;
    IndexEntry e;
    e.key = KeyOf(r, fields);
    if (other && HasEntry(r, *other) && KeyOf(r, *other) == e.key) continue;
    e.page = id.page;
    e.slot = id.row;
    IndexTree tree(*pager_, *maps_, r.rootPage, r.usageMap, def_.firstPage);
    change(r, e, tree);
  }
}

void Table::AddIndexEntries(const std::vector<StoredField>& fields, RowId id,
                            const std::vector<StoredField>* old) {
  ForEachChangedEntry(fields, id, old, [&](RealIndex& r, const IndexEntry& e, IndexTree& tree) {
    // Nulls never collide in a unique index.
    const bool unique = (r.flags & RealIndex::kUnique) && !AnyKeyNull(r, fields);
    if (tree.Insert(e, unique)) ++r.rowCount;
  });
}

void Table::RemoveIndexEntries(const std::vector<StoredField>& fields, RowId id,
                               const std::vector<StoredField>* keep) {
  ForEachChangedEntry(fields, id, keep, [&](RealIndex& r, const IndexEntry& e, IndexTree& tree) {
    const auto removed = tree.Remove(e);
    if (removed == IndexTree::Removed::kKeyGone && r.rowCount > 0) --r.rowCount;
    if (removed == IndexTree::Removed::kMissing) ThrowMissingEntry(r);
  });
}

void Table::RefreshFreeMap(std::uint32_t page) {
  maps_->Set(def_.freePagesMap, page, datapage::HasRoom(pager_->Page(page)));
}

// A row is placed only where a scan will find it: the table's usage map must
// be one the read side accepts (no page past the end of the file, say).
void Table::RequireReadableMap() {
  if (mapChecked_) return;
  CheckUsageMap(*pager_, def_.ownedPagesMap, "usage map of table '" + name_ + "'");
  mapChecked_ = true;
}

// The row goes to the page the latest one went to while it has room (rows
// inserted one after another fill a page, without a search of the
// free-space map for each), else to a page with room (see
// UsageMaps::RoomCandidates), else to a new one. Rows that must follow one
// another (kAfterLast) search only for the first of them, which follows
// none: a page the copy's own rows left empty is used again, not passed over.
std::pair<std::uint32_t, std::uint16_t> Table::Place(ByteSpan row, std::uint16_t flags,
                                                     std::uint32_t avoidPage, Placement placement) {
  RequireReadableMap();
  // A page of the table stays in its map of owned pages once it is there.
  const auto takes = [&](std::uint32_t candidate, bool owned) {
    if (candidate == avoidPage || candidate >= pager_->PageCount()) return false;
    const std::uint8_t* p = pager_->Page(candidate);
    return datapage::IsDataPageOf(p, def_.firstPage) && datapage::CanAdd(p, row.size()) &&
           (owned || maps_->Test(def_.ownedPagesMap, candidate));
  };
  std::optional<std::uint32_t> page;
  if (lastPlaced_ != 0 && takes(lastPlaced_, true)) page = lastPlaced_;
  const bool search = !page && (placement == Placement::kAnyRoom || lastPlaced_ == 0);
  for (std::uint32_t candidate :
       search ? maps_->RoomCandidates(def_.freePagesMap) : std::vector<std::uint32_t>())
    if (takes(candidate, false)) {
      page = candidate;
      break;
    }
  if (!page) {
    page = maps_->AllocateFor(def_.ownedPagesMap);
    datapage::Init(pager_->Write(*page), def_.firstPage);
  }
  const std::uint16_t slot =
      datapage::AddRow(pager_->Path(), pager_->Write(*page), row, flags, *page);
  RefreshFreeMap(*page);
  lastPlaced_ = *page;
  return {*page, slot};
}

void Table::SaveCounts() {
  PatchTableCounts(*pager_, def_.firstPage, def_.rowCount, def_.nextAutoNumber);
  for (std::size_t i = 0; i < def_.realIndexes.size(); ++i)
    PatchIndexKeyCount(*pager_, def_.firstPage, i, def_.realIndexes[i].rowCount);
}

RowId Table::InsertFields(std::vector<StoredField> fields, bool withIndexes, Placement placement) {
  RequireChangeable();
  if (withIndexes) RequireWritable();
  for (std::size_t i = 0; i < def_.columns.size(); ++i) {
    const Column& c = def_.columns[i];
    if (!NumberedOnInsert(c)) continue;
    if (fields[i]) {
      const auto given = static_cast<std::int32_t>(Get32(fields[i]->data(), 0));
      if (given > static_cast<std::int32_t>(def_.nextAutoNumber))
        def_.nextAutoNumber = static_cast<std::uint32_t>(given);
    } else {
      ++def_.nextAutoNumber;
      fields[i] = std::vector<std::uint8_t>(4);
      Put32(fields[i]->data(), 0, def_.nextAutoNumber);
    }
  }
  if (withIndexes) CheckKeys(fields, nullptr);
  const auto row = EncodeRow(def_, fields);
  if (row.size() > kMaxRowSize) throw JetError(ErrorKind::Constraint, "Record is too large.");
  const auto [page, slot] = Place(row, 0, 0, placement);
  const RowId id{page, static_cast<std::uint8_t>(slot)};
  if (withIndexes) AddIndexEntries(fields, id, nullptr);
  ++def_.rowCount;
  SaveCounts();
  return id;
}

std::int32_t Table::Insert(const NamedValues& values, RowId* idOut) {
  RequireChangeable();
  RequireWritable();
  RequireRowsAsDefined();
  std::vector<StoredField> fields(def_.columns.size());
  LongValues longValues(*pager_, *maps_);
  for (const auto& [name, value] : values) {
    const std::size_t i = ColumnIndex(name);
    const Column& c = def_.columns[i];
    if (c.IsLongValue()) {
      if (!value.IsNull()) fields[i] = longValues.Write(c, LongValueData(c, value));
    } else {
      fields[i] = EncodeFieldValue(c, value);
    }
  }
  const RowId id = InsertFields(fields);
  if (idOut) *idOut = id;
  // The number is read back as stored, through the checks of any stored field.
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (NumberedOnInsert(def_.columns[i])) {
      const std::size_t column[] = {i};
      const Value number = ReadRow(id, column)[i];
      return number.IsNull() ? 0 : number.Get<std::int32_t>();
    }
  return 0;
}

// A new row is laid out by the definition's lengths and read back by the
// types' sizes; where a definition gives a fixed column fewer bytes than its
// type needs, the two differ and the row would not read back as written. An
// insert returns the number it gave, which only a Long can hold: the flag on a
// column of another type is damage too.
void Table::RequireRowsAsDefined() const {
  for (const Column& c : def_.columns) {
    // Named only for a message: every change of a row passes here.
    const auto column = [&] {
      return std::string(ColumnTypeName(c.type)) + " column '" + c.name + "'";
    };
    if (c.IsFixedLength() && c.length < ValueSize(c.type))
      ThrowCorrupt(file_->Name(), def_.firstPage,
                   "table definition of '" + name_ + "' gives " + column() + " " +
                       std::to_string(c.length) + " bytes, which needs " +
                       std::to_string(ValueSize(c.type)));
    if (c.IsAutoNumber() && c.type != ColumnType::Long)
      ThrowCorrupt(file_->Name(), def_.firstPage,
                   "table definition of '" + name_ + "' marks " + column() +
                       " as AutoNumber, which only a Long can be");
  }
}

RowId Table::InsertCarried(std::vector<StoredField> fields,
                           const std::vector<std::vector<std::uint8_t>*>& longData,
                           bool withIndexes) {
  RequireChangeable();
  LongValues longValues(*pager_, *maps_);
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (def_.columns[i].IsLongValue())
      fields[i] =
          longData[i] ? StoredField(longValues.Write(def_.columns[i], *longData[i])) : std::nullopt;
  return InsertFields(std::move(fields), withIndexes, Placement::kAfterLast);
}

RowId Table::InsertRowBytes(ByteSpan row) {
  RequireChangeable();
  if (row.size() > kMaxRowSize) throw JetError(ErrorKind::Constraint, "Record is too large.");
  const auto [page, slot] = Place(row, 0, 0, Placement::kAfterLast);
  ++def_.rowCount;
  PatchTableCounts(*pager_, def_.firstPage, def_.rowCount, def_.nextAutoNumber);
  return {page, static_cast<std::uint8_t>(slot)};
}

Table::Located Table::Locate(RowId id) {
  auto missing = [&]() -> Located {
    throw JetError(ErrorKind::NotFound,
                   "The record is deleted or does not exist in table '" + name_ + "'.");
  };
  if (id.page >= pager_->PageCount()) return missing();
  // Shared, not pointed into: the pages a search for rows reads inside a
  // change can go again (see Pager::Read).
  const PageRef held = pager_->Read(id.page);
  const std::uint8_t* p = held->data();
  if (!datapage::IsDataPageOf(p, def_.firstPage) ||
      id.row >= datapage::SlotCount(pager_->Path(), p, id.page))
    return missing();
  const auto slot = datapage::ReadSlot(pager_->Path(), p, id.row, id.page);
  if (slot.flags == 0) return {id.page, id.row, false};
  if (!slot.IsOverflow() || slot.Size() < format::kRowPointerSize) return missing();
  const std::uint32_t ptr = Get32(p, slot.begin);
  const std::uint32_t page = ptr >> 8;
  const auto row = static_cast<std::uint16_t>(ptr & 0xFF);
  if (page >= pager_->PageCount()) return missing();
  const PageRef target = pager_->Read(page);
  const std::uint8_t* q = target->data();
  if (!datapage::IsDataPage(q) || row >= datapage::SlotCount(pager_->Path(), q, page) ||
      datapage::ReadSlot(pager_->Path(), q, row, page).flags != format::kRowFlagMoved)
    ThrowCorrupt(pager_->Path(), id.page,
                 "row " + std::to_string(id.row) + " of table '" + name_ + "' points at page " +
                     std::to_string(page) + ", where the row is not");
  return {page, row, true};
}

std::vector<StoredField> Table::ReadStored(RowId id) {
  std::vector<StoredField> fields;
  ReadStoredAt(Locate(id), fields);
  return fields;
}

void Table::ReadStoredAt(const Located& at, std::vector<StoredField>& fields) {
  const std::uint8_t* p = pager_->Page(at.page);
  const auto row = datapage::RowBytes(p, datapage::ReadSlot(pager_->Path(), p, at.slot, at.page));
  // Columns added after the row was written come back null.
  const RowReader reader(*pager_, def_, name_, at.page, at.slot, row);
  fields.resize(def_.columns.size());
  for (std::size_t i = 0; i < fields.size(); ++i) reader.FieldInto(i, fields[i]);
}

std::vector<Value> Table::ReadRow(RowId id) {
  std::vector<std::size_t> all(def_.columns.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return ReadRow(id, all);
}

std::vector<Value> Table::ReadRow(RowId id, std::span<const std::size_t> columns) {
  for (std::size_t c : columns)
    if (c >= def_.columns.size())
      throw std::out_of_range("column position " + std::to_string(c) +
                              " past the columns of table '" + name_ + "'");
  const Located at = Locate(id);
  const PageRef page = pager_->Read(at.page);
  const std::uint8_t* p = page->data();
  const auto row = datapage::RowBytes(p, datapage::ReadSlot(pager_->Path(), p, at.slot, at.page));
  const std::vector<std::uint8_t> bytes(row.begin(),
                                        row.end());  // the pager may load pages while decoding
  const RowReader reader(*pager_, def_, name_, at.page, at.slot, bytes);
  std::vector<Value> values(def_.columns.size());
  for (std::size_t c : columns) values[c] = reader.Decode(c);
  return values;
}

std::vector<RowId> Table::RowsInKeyRanges(const Index& index,
                                          std::span<const ColumnKeyRange> ranges) {
  if (index.columns.empty() || index.realIndex >= def_.realIndexes.size())
    throw JetError(ErrorKind::Unsupported, "The index '" + index.name + "' names no column.");
  const IndexColumn& leading = index.columns.front();
  const auto column = std::find_if(def_.columns.begin(), def_.columns.end(), [&](const Column& c) {
    return c.number == leading.columnNumber;
  });
  if (column == def_.columns.end())
    throw JetError(ErrorKind::Unsupported, "The index '" + index.name + "' names no column.");
  if (const std::string refusal = IndexKeyRefusal(*column); !refusal.empty())
    throw JetError(ErrorKind::Unsupported, "The engine cannot look rows up by column '" +
                                               column->name + "': " + refusal + ".");
  const RealIndex& real = def_.realIndexes[index.realIndex];
  IndexTree tree(*pager_, *maps_, real.rootPage, real.usageMap, def_.firstPage);
  std::vector<RowId> ids;
  for (const ColumnKeyRange& range : ranges) {
    const EntryKeyBounds bounds = EntryBoundsOf(*column, leading.ascending, range);
    tree.VisitRange(bounds.from, bounds.to, [&](const IndexEntry& e) {
      ids.push_back({e.page, e.slot});
    });
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());  // ranges that overlap
  return ids;
}

std::vector<RowId> Table::RowsInKeyRange(const Index& index, const std::optional<Value>& from,
                                         const std::optional<Value>& to) {
  const Column* column = nullptr;
  for (const Column& c : def_.columns)
    if (!index.columns.empty() && c.number == index.columns.front().columnNumber) column = &c;
  if (!column)
    throw JetError(ErrorKind::Unsupported, "The index '" + index.name + "' names no column.");
  ColumnKeyRange range;
  if (from) range.low = ColumnKey(*column, *from);
  if (to) range.high = ColumnKey(*column, *to);
  return RowsInKeyRanges(index, {&range, 1});
}

std::vector<RowId> Table::RowIds() {
  std::vector<RowId> ids;
  for (std::uint32_t page : maps_->Pages(def_.ownedPagesMap)) AddRowIds(page, ids);
  return ids;
}

std::vector<RowId> Table::RowIdsOn(std::uint32_t page) {
  std::vector<RowId> ids;
  AddRowIds(page, ids);
  return ids;
}

void Table::AddRowIds(std::uint32_t page, std::vector<RowId>& ids) {
  const std::uint8_t* p = pager_->Page(page);
  if (!datapage::IsDataPageOf(p, def_.firstPage)) return;
  const std::uint16_t count = datapage::SlotCount(pager_->Path(), p, page);
  for (std::uint16_t s = 0; s < count; ++s) {
    const auto flags = datapage::ReadSlot(pager_->Path(), p, s, page).flags;
    if (flags == 0 || flags == format::kRowFlagOverflow)
      ids.push_back({page, static_cast<std::uint8_t>(s)});
  }
}

void Table::Delete(RowId id) { Delete({&id, 1}); }

void Table::Delete(std::span<const RowId> ids) {
  RequireChangeable();
  RequireWritable();
  // Rows a batch; their entries, a list an index, sorted before they go.
  constexpr std::size_t kBatch = 4096;
  std::vector<std::vector<IndexEntry>> entries(def_.realIndexes.size());
  LongValues longValues(*pager_, *maps_);
  for (std::size_t start = 0; start < ids.size(); start += kBatch) {
    for (const RowId id : ids.subspan(start, std::min(kBatch, ids.size() - start))) {
      const Located at = Locate(id);
      const auto fields = ReadStored(id);
      RequireOwnLongValueRows(fields, id);
      for (std::size_t r = 0; r < def_.realIndexes.size(); ++r)
        if (HasEntry(def_.realIndexes[r], fields))
          entries[r].push_back({KeyOf(def_.realIndexes[r], fields), id.page, id.row});
      for (std::size_t i = 0; i < def_.columns.size(); ++i)
        if (def_.columns[i].IsLongValue() && fields[i])
          longValues.Free(def_.columns[i], *fields[i]);
      datapage::DeleteRow(pager_->Path(), pager_->Write(at.page), at.slot, at.page);
      RefreshFreeMap(at.page);
      if (at.moved) {
        datapage::DeleteRow(pager_->Path(), pager_->Write(id.page), id.row, id.page);
        RefreshFreeMap(id.page);
      }
      --def_.rowCount;
      pager_->BoundMemory();  // a row done: no page pointer held
    }
    for (std::size_t r = 0; r < def_.realIndexes.size(); ++r) {
      RealIndex& index = def_.realIndexes[r];
      std::sort(entries[r].begin(), entries[r].end());
      const IndexTree::Removal removal =
          IndexTree(*pager_, *maps_, index.rootPage, index.usageMap, def_.firstPage)
              .RemoveSorted(entries[r]);
      if (removal.missing) ThrowMissingEntry(index);
      index.rowCount -= std::min(index.rowCount, removal.keysGone);
      entries[r].clear();
    }
    SaveCounts();
    pager_->BoundMemory();
  }
}

void Table::ThrowMissingEntry(const RealIndex& index) const {
  ThrowCorrupt(pager_->Path(), index.rootPage,
               "index " + std::to_string(index.number) + " of table '" + name_ +
                   "' has no entry for a row it must hold");
}

// A statement's assignments, checked and encoded once for all its rows, and
// the buffers each row is read and built in, kept from row to row.
struct Table::UpdatePlan {
  struct Assignment {
    std::size_t column;  // position in the definition's columns
    // The field's bytes; for a long-value column the value's own bytes,
    // stored anew for each row (nullopt: null).
    StoredField field;
  };
  std::vector<Assignment> assignments;
  bool assignsLongValue = false;
  // Only a row whose assigned columns an index holds can change its entries.
  bool assignsKeyColumn = false;
  std::vector<StoredField> old, fields;
  std::vector<std::uint8_t> row;
};

void Table::Update(RowId id, const NamedValues& values) { Update({&id, 1}, values); }

void Table::Update(std::span<const RowId> ids, const NamedValues& values) {
  if (ids.empty()) return;
  RequireChangeable();
  RequireWritable();
  RequireRowsAsDefined();
  UpdatePlan plan = PlanUpdate(values);
  LongValues longValues(*pager_, *maps_);
  for (const RowId id : ids) {
    UpdateRow(id, plan, longValues);
    pager_->BoundMemory();  // a row done: no page pointer held
  }
  SaveCounts();  // the index entries changed their counts of distinct keys
}

Table::UpdatePlan Table::PlanUpdate(const NamedValues& values) const {
  UpdatePlan plan;
  // Every name first, as a missing column is the first thing a reader of
  // the statement would be told.
  for (const auto& entry : values) plan.assignments.push_back({ColumnIndex(entry.first), {}});
  for (std::size_t k = 0; k < values.size(); ++k) {
    UpdatePlan::Assignment& a = plan.assignments[k];
    const Value& value = values[k].second;
    const Column& c = def_.columns[a.column];
    if (c.IsAutoNumber())
      throw JetError(ErrorKind::Constraint,
                     "Cannot update '" + c.name + "'; field not updateable.");
    if (c.IsLongValue()) {
      if (!value.IsNull()) a.field = LongValueData(c, value);
      plan.assignsLongValue = true;
    } else {
      a.field = EncodeFieldValue(c, value);
    }
    for (const RealIndex& r : def_.realIndexes)
      for (const IndexColumn& ic : r.columns)
        if (ic.columnNumber == c.number) plan.assignsKeyColumn = true;
  }
  return plan;
}

void Table::UpdateRow(RowId id, UpdatePlan& plan, LongValues& longValues) {
  const Located at = Locate(id);
  ReadStoredAt(at, plan.old);
  const std::vector<StoredField>& old = plan.old;
  std::vector<StoredField>& fields = plan.fields;
  if (plan.assignsLongValue &&
      std::any_of(plan.assignments.begin(), plan.assignments.end(), [&](const auto& a) {
        return def_.columns[a.column].IsLongValue() && old[a.column];
      }))
    RequireOwnLongValueRows(old, id);
  fields = old;
  for (const UpdatePlan::Assignment& a : plan.assignments) {
    const Column& c = def_.columns[a.column];
    if (!c.IsLongValue()) {
      fields[a.column] = a.field;
      continue;
    }
    // A column assigned twice frees the row's own value once.
    if (old[a.column] && fields[a.column] == old[a.column]) longValues.Free(c, *old[a.column]);
    fields[a.column] = a.field ? StoredField(longValues.Write(c, *a.field)) : std::nullopt;
  }
  if (plan.assignsKeyColumn) CheckKeys(fields, &old);
  EncodeRowInto(def_, fields, plan.row);
  if (plan.row.size() > kMaxRowSize) throw JetError(ErrorKind::Constraint, "Record is too large.");
  if (plan.assignsKeyColumn) RemoveIndexEntries(old, id, &fields);
  StoreRow(id, at, plan.row);
  if (plan.assignsKeyColumn) AddIndexEntries(fields, id, &old);
}

// Only a row with two long values stored outside it pays for reading their rows.
void Table::RequireOwnLongValueRows(const std::vector<StoredField>& fields, RowId id) {
  std::vector<std::size_t> longFields;
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (def_.columns[i].IsLongValue() && fields[i]) longFields.push_back(i);
  if (longFields.size() < 2) return;
  LongValues longValues(*pager_, *maps_);
  std::unordered_set<std::uint32_t> seen;
  for (std::size_t i : longFields)
    for (std::uint32_t ptr : longValues.Rows(*fields[i])) {
      if (!seen.insert(ptr).second)
        ThrowCorrupt(pager_->Path(), ptr >> 8,
                     "long-value row " + std::to_string(ptr >> 8) + ":" +
                         std::to_string(ptr & 0xFF) + " is used by two fields of row " +
                         std::to_string(id.page) + ":" + std::to_string(id.row) + " of table '" +
                         name_ + "'");
    }
}

// The row keeps its identity: index entries point at (page, slot).
void Table::StoreRow(RowId id, const Located& at, const std::vector<std::uint8_t>& row) {
  std::uint8_t* p = pager_->Write(at.page);
  if (datapage::CanReplace(pager_->Path(), p, at.slot, row.size(), at.page)) {
    datapage::ReplaceRow(pager_->Path(), p, at.slot, row, at.moved ? format::kRowFlagMoved : 0,
                         at.page);
    RefreshFreeMap(at.page);
  } else {
    // The grown row moves; its slot keeps a pointer, since indexes point at it.
    const auto [page, slot] = Place(row, format::kRowFlagMoved, at.page);
    if (at.moved) {
      datapage::DeleteRow(pager_->Path(), pager_->Write(at.page), at.slot, at.page);
      RefreshFreeMap(at.page);
    }
    datapage::ReplaceRow(pager_->Path(), pager_->Write(id.page), id.row, PointerBytes(page, slot),
                         format::kRowFlagOverflow, id.page);
    RefreshFreeMap(id.page);
  }
}

void Table::RewriteRows(Table& before) {
  RequireChangeable();
  for (const RowId id : before.RowIds()) {
    const auto old = before.ReadStored(id);
    std::vector<StoredField> fields(def_.columns.size());
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
      for (std::size_t k = 0; k < old.size(); ++k)
        if (before.def_.columns[k].number == def_.columns[i].number) fields[i] = old[k];
    const auto row = EncodeRow(def_, fields);
    if (row.size() > kMaxRowSize)
      throw JetError(ErrorKind::Constraint,
                     "Record is too large: a row of table '" + name_ + "' cannot take the field.");
    StoreRow(id, Locate(id), row);
    pager_->BoundMemory();  // a row done: no page pointer held
  }
}

}  // namespace vorenta::jet
