#include "storage/jet/TableWriter.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/IndexKey.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/Names.h"
#include "storage/jet/Pager.h"
#include "storage/jet/RowCodec.h"
#include "storage/jet/TableDef.h"
#include "storage/jet/UsageMap.h"
#include "storage/jet/RowCodec.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kMaxRowSize = 4060;

std::vector<std::uint8_t> PointerBytes(std::uint32_t page, std::uint16_t slot) {
  std::vector<std::uint8_t> p(4);
  Put32(p.data(), 0, (page << 8) | slot);
  return p;
}

}  // namespace

TableWriter::TableWriter(Pager& pager, UsageMaps& maps, std::string name, std::uint32_t definitionPage)
    : pager_(&pager), maps_(&maps), name_(std::move(name)), def_(DecodeTableDef(pager, definitionPage, name_)) {}

void TableWriter::RequireWritable() const {
  for (const auto& index : def_.indexes) {
    const RealIndex& r = def_.realIndexes.at(index.realIndex);
    for (const auto& ic : r.columns) {
      auto c = std::find_if(def_.columns.begin(), def_.columns.end(),
                            [&](const Column& x) { return x.number == ic.columnNumber; });
      if (c == def_.columns.end() || !CanIndexColumn(*c))
        throw JetError(ErrorKind::Unsupported,
                       "The engine cannot keep index '" + index.name + "' of table '" + name_ +
                           "' exact, so the table cannot be changed.");
    }
  }
}

std::size_t TableWriter::ColumnIndex(const std::string& name) const {
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (NamesEqual(def_.columns[i].name, name)) return i;
  throw JetError(ErrorKind::NotFound, "The field '" + name + "' does not exist in table '" + name_ + "'.");
}

KeyBytes TableWriter::KeyOf(const RealIndex& index, const std::vector<StoredField>& fields) const {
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

bool TableWriter::CanComputeKeys(const std::vector<StoredField>& fields) const {
  try {
    RequireWritable();
    for (const auto& r : def_.realIndexes) KeyOf(r, fields);
    return true;
  } catch (const JetError& e) {
    if (e.Kind() != ErrorKind::Unsupported) throw;
    return false;
  }
}

bool TableWriter::AnyKeyNull(const RealIndex& r, const std::vector<StoredField>& fields) const {
  for (const auto& ic : r.columns)
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
      if (def_.columns[i].number == ic.columnNumber && !fields[i]) return true;
  return false;
}

// Uniqueness is checked where each entry goes into its tree (IndexTree::Insert).
void TableWriter::CheckKeys(const std::vector<StoredField>& fields, const std::vector<StoredField>* old) {
  for (const auto& r : def_.realIndexes) {
    if (old && KeyOf(r, *old) == KeyOf(r, fields)) continue;
    if ((r.flags & RealIndex::kRequired) && AnyKeyNull(r, fields))
      throw JetError(ErrorKind::Constraint, "Index or primary key cannot contain a Null value.");
  }
}

bool TableWriter::HasEntry(const RealIndex& index, const std::vector<StoredField>& fields) const {
  if (!(index.flags & RealIndex::kIgnoreNulls)) return true;
  for (const auto& ic : index.columns)
    for (std::size_t i = 0; i < def_.columns.size(); ++i)
      if (def_.columns[i].number == ic.columnNumber && fields[i]) return true;
  return false;
}

void TableWriter::AddIndexEntries(const std::vector<StoredField>& fields, RowId id, const std::vector<StoredField>* old) {
  for (auto& r : def_.realIndexes) {
    if (!HasEntry(r, fields)) continue;
    IndexEntry e;
    e.key = KeyOf(r, fields);
    if (old && HasEntry(r, *old) && KeyOf(r, *old) == e.key) continue;
    e.page = id.page;
    e.slot = id.row;
    // Nulls never collide in a unique index.
    const bool unique = (r.flags & RealIndex::kUnique) && !AnyKeyNull(r, fields);
    if (IndexTree(*pager_, *maps_, r.rootPage, r.usageMap, def_.firstPage).Insert(e, unique)) ++r.rowCount;
  }
}

void TableWriter::RemoveIndexEntries(const std::vector<StoredField>& fields, RowId id, const std::vector<StoredField>* keep) {
  for (auto& r : def_.realIndexes) {
    if (!HasEntry(r, fields)) continue;
    IndexEntry e;
    e.key = KeyOf(r, fields);
    if (keep && HasEntry(r, *keep) && KeyOf(r, *keep) == e.key) continue;
    e.page = id.page;
    e.slot = id.row;
    const auto removed = IndexTree(*pager_, *maps_, r.rootPage, r.usageMap, def_.firstPage).Remove(e);
    if (removed == IndexTree::Removed::kKeyGone && r.rowCount > 0) --r.rowCount;
    if (removed == IndexTree::Removed::kMissing)
      ThrowCorrupt(pager_->Path(), r.rootPage,
                   "index " + std::to_string(r.number) + " of table '" + name_ + "' has no entry for a row it must hold");
  }
}

void TableWriter::RefreshFreeMap(std::uint32_t page) {
  maps_->Set(def_.freePagesMap, page, datapage::HasRoom(pager_->Page(page)));
}

// The row goes to a page with room (see UsageMaps::RoomCandidates), else to a new one.
std::pair<std::uint32_t, std::uint16_t> TableWriter::Place(const std::vector<std::uint8_t>& row, std::uint16_t flags,
                                                           std::uint32_t avoidPage) {
  std::optional<std::uint32_t> page;
  for (std::uint32_t candidate : maps_->RoomCandidates(def_.freePagesMap)) {
    if (candidate == avoidPage) continue;
    const std::uint8_t* p = pager_->Page(candidate);
    if (datapage::IsDataPage(p) && datapage::Owner(p) == def_.firstPage && datapage::CanAdd(p, row.size())) {
      page = candidate;
      break;
    }
  }
  if (!page) {
    page = maps_->Allocate();
    datapage::Init(pager_->Write(*page), def_.firstPage);
    maps_->Set(def_.ownedPagesMap, *page, true);
  }
  const std::uint16_t slot = datapage::AddRow(pager_->Path(), pager_->Write(*page), row, flags, *page);
  RefreshFreeMap(*page);
  return {*page, slot};
}

void TableWriter::SaveCounts() {
  PatchTableCounts(*pager_, def_.firstPage, def_.rowCount, def_.nextAutoNumber);
  for (std::size_t i = 0; i < def_.realIndexes.size(); ++i)
    PatchIndexKeyCount(*pager_, def_.firstPage, i, def_.realIndexes[i].rowCount);
}

RowId TableWriter::InsertFields(std::vector<StoredField> fields, bool withIndexes) {
  if (withIndexes) RequireWritable();
  for (std::size_t i = 0; i < def_.columns.size(); ++i) {
    const Column& c = def_.columns[i];
    if (!c.IsAutoNumber() || c.type != ColumnType::Long) continue;
    if (fields[i]) {
      const auto given = static_cast<std::int32_t>(Get32(fields[i]->data(), 0));
      if (given > static_cast<std::int32_t>(def_.nextAutoNumber)) def_.nextAutoNumber = static_cast<std::uint32_t>(given);
    } else {
      ++def_.nextAutoNumber;
      fields[i] = std::vector<std::uint8_t>(4);
      Put32(fields[i]->data(), 0, def_.nextAutoNumber);
    }
  }
  if (withIndexes) CheckKeys(fields, nullptr);
  const auto row = EncodeRow(def_, fields);
  if (row.size() > kMaxRowSize) throw JetError(ErrorKind::Constraint, "Record is too large.");
  const auto [page, slot] = Place(row, 0, 0);
  const RowId id{page, static_cast<std::uint8_t>(slot)};
  if (withIndexes) AddIndexEntries(fields, id, nullptr);
  ++def_.rowCount;
  SaveCounts();
  return id;
}

std::int32_t TableWriter::Insert(const NamedValues& values, RowId* idOut) {
  RequireWritable();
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
  const auto stored = ReadStored(id);
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (def_.columns[i].IsAutoNumber() && stored[i]) return static_cast<std::int32_t>(Get32(stored[i]->data(), 0));
  return 0;
}

RowId TableWriter::InsertCarried(std::vector<StoredField> fields, const std::vector<std::vector<std::uint8_t>*>& longData,
                                 bool withIndexes) {
  LongValues longValues(*pager_, *maps_);
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (def_.columns[i].IsLongValue()) fields[i] = longData[i] ? StoredField(longValues.Write(def_.columns[i], *longData[i])) : std::nullopt;
  return InsertFields(std::move(fields), withIndexes);
}

TableWriter::Located TableWriter::Locate(RowId id) {
  auto missing = [&]() -> Located {
    throw JetError(ErrorKind::NotFound, "The record is deleted or does not exist in table '" + name_ + "'.");
  };
  if (id.page >= pager_->PageCount()) return missing();
  const std::uint8_t* p = pager_->Page(id.page);
  if (!datapage::IsDataPage(p) || datapage::Owner(p) != def_.firstPage || id.row >= datapage::SlotCount(p)) return missing();
  const auto slot = datapage::GetSlot(pager_->Path(), p, id.row, id.page);
  if (slot.flags == 0) return {id.page, id.row, false};
  if (slot.flags != datapage::kOverflowPointer || slot.Size() < 4) return missing();
  const std::uint32_t ptr = Get32(p, slot.begin);
  const std::uint32_t page = ptr >> 8;
  const auto row = static_cast<std::uint16_t>(ptr & 0xFF);
  if (page >= pager_->PageCount()) return missing();
  const std::uint8_t* q = pager_->Page(page);
  if (!datapage::IsDataPage(q) || row >= datapage::SlotCount(q) ||
      datapage::GetSlot(pager_->Path(), q, row, page).flags != datapage::kMoved)
    ThrowCorrupt(pager_->Path(), id.page,
                 "row " + std::to_string(id.row) + " of table '" + name_ + "' points at page " + std::to_string(page) +
                     ", where the row is not");
  return {page, row, true};
}

std::vector<StoredField> TableWriter::ReadStored(RowId id) {
  const Located at = Locate(id);
  const std::uint8_t* p = pager_->Page(at.page);
  return DecodeStoredFields(pager_->Path(), def_, datapage::RowBytes(p, datapage::GetSlot(pager_->Path(), p, at.slot, at.page)), at.page);
}

std::vector<Value> TableWriter::ReadRow(RowId id) {
  std::vector<std::size_t> all(def_.columns.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return ReadRow(id, all);
}

std::vector<Value> TableWriter::ReadRow(RowId id, std::span<const std::size_t> columns) {
  for (std::size_t c : columns)
    if (c >= def_.columns.size())
      throw std::out_of_range("column position " + std::to_string(c) + " past the columns of table '" + name_ +
                              "'");
  const Located at = Locate(id);
  const std::uint8_t* p = pager_->Page(at.page);
  const auto row = datapage::RowBytes(p, datapage::GetSlot(pager_->Path(), p, at.slot, at.page));
  const std::vector<std::uint8_t> bytes(row.begin(), row.end());  // the pager may load pages while decoding
  const RowReader reader(*pager_, def_, name_, at.page, at.slot, bytes);
  std::vector<Value> values(def_.columns.size());
  for (std::size_t c : columns) values[c] = reader.Decode(c);
  return values;
}

std::vector<RowId> TableWriter::RowIds() {
  std::vector<RowId> ids;
  for (std::uint32_t page : maps_->Pages(def_.ownedPagesMap)) {
    const std::uint8_t* p = pager_->Page(page);
    if (!datapage::IsDataPage(p) || datapage::Owner(p) != def_.firstPage) continue;
    for (std::uint16_t s = 0; s < datapage::SlotCount(p); ++s) {
      const auto flags = datapage::GetSlot(pager_->Path(), p, s, page).flags;
      if (flags == 0 || flags == datapage::kOverflowPointer) ids.push_back({page, static_cast<std::uint8_t>(s)});
    }
  }
  return ids;
}

void TableWriter::Delete(RowId id) {
  RequireWritable();
  const Located at = Locate(id);
  const auto fields = ReadStored(id);
  RemoveIndexEntries(fields, id, nullptr);
  LongValues longValues(*pager_, *maps_);
  for (std::size_t i = 0; i < def_.columns.size(); ++i)
    if (def_.columns[i].IsLongValue() && fields[i]) longValues.Free(def_.columns[i], *fields[i]);
  datapage::DeleteRow(pager_->Path(), pager_->Write(at.page), at.slot, at.page);
  RefreshFreeMap(at.page);
  if (at.moved) {
    datapage::DeleteRow(pager_->Path(), pager_->Write(id.page), id.row, id.page);
    RefreshFreeMap(id.page);
  }
  --def_.rowCount;
  SaveCounts();
}

void TableWriter::Update(RowId id, const NamedValues& values) {
  RequireWritable();
  const Located at = Locate(id);
  const auto old = ReadStored(id);
  auto fields = old;
  LongValues longValues(*pager_, *maps_);
  for (const auto& [name, value] : values) {
    const std::size_t i = ColumnIndex(name);
    const Column& c = def_.columns[i];
    if (c.IsAutoNumber()) throw JetError(ErrorKind::Constraint, "Cannot update '" + c.name + "'; field not updateable.");
    if (c.IsLongValue()) {
      if (old[i] && fields[i] == old[i]) longValues.Free(c, *old[i]);
      fields[i] = value.IsNull() ? std::nullopt : StoredField(longValues.Write(c, LongValueData(c, value)));
    } else {
      fields[i] = EncodeFieldValue(c, value);
    }
  }
  CheckKeys(fields, &old);
  const auto row = EncodeRow(def_, fields);
  if (row.size() > kMaxRowSize) throw JetError(ErrorKind::Constraint, "Record is too large.");
  RemoveIndexEntries(old, id, &fields);
  std::uint8_t* p = pager_->Write(at.page);
  if (datapage::CanReplace(pager_->Path(), p, at.slot, row.size(), at.page)) {
    datapage::ReplaceRow(pager_->Path(), p, at.slot, row, at.moved ? datapage::kMoved : 0, at.page);
    RefreshFreeMap(at.page);
  } else {
    // The grown row moves; its slot keeps a pointer, since indexes point at it.
    const auto [page, slot] = Place(row, datapage::kMoved, at.page);
    if (at.moved) {
      datapage::DeleteRow(pager_->Path(), pager_->Write(at.page), at.slot, at.page);
      RefreshFreeMap(at.page);
    }
    datapage::ReplaceRow(pager_->Path(), pager_->Write(id.page), id.row, PointerBytes(page, slot), datapage::kOverflowPointer, id.page);
    RefreshFreeMap(id.page);
  }
  AddIndexEntries(fields, id, &old);
  SaveCounts();  // the index entries changed their counts of distinct keys
}

}  // namespace vorenta::jet
