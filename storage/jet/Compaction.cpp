#include "storage/jet/Compaction.h"

#include <map>
#include <optional>

#include "storage/jet/Coding.h"
#include "storage/jet/Database.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/LongValue.h"
#include "storage/jet/TableDef.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

TableSpec SpecOf(const std::string& name, const TableDef& def) {
  TableSpec spec;
  spec.name = name;
  for (const auto& c : def.columns) {
    ColumnSpec cs;
    cs.name = c.name;
    cs.type = c.type;
    cs.length = static_cast<std::uint16_t>(
        c.type == ColumnType::Text || c.type == ColumnType::Binary ? c.length / 2 : 0);
    cs.autoNumber = c.IsAutoNumber();
    cs.sortOrder = c.sortOrder;
    cs.sortOrderVersion = c.sortOrderVersion;
    cs.compressed = c.IsCompressedUnicode();
    cs.precision = c.precision;
    cs.scale = c.scale;
    spec.columns.push_back(cs);
  }
  for (const auto& x : def.indexes) {
    if (x.kind == IndexKind::ForeignKey) continue;  // relationships are not carried
    IndexSpec is;
    is.name = x.name;
    is.primaryKey = x.kind == IndexKind::PrimaryKey;
    is.unique = x.IsUnique();
    is.flags = def.realIndexes.at(x.realIndex).flags;
    for (const auto& ic : x.columns)
      for (const auto& c : def.columns)
        if (c.number == ic.columnNumber) {
          is.columns.push_back(c.name);
          is.descending.push_back(!ic.ascending);
        }
    spec.indexes.push_back(is);
  }
  return spec;
}

// The source real index behind each index of the copy, in the copy's order.
std::vector<std::uint32_t> SourceRealIndexes(const TableDef& def) {
  std::vector<std::uint32_t> real;
  for (const auto& x : def.indexes)
    if (x.kind != IndexKind::ForeignKey) real.push_back(x.realIndex);
  return real;
}

// The rows as the read side finds them, every value decoded: a table or row
// that a reader would refuse stops the compaction instead of being dropped.
std::vector<RowId> ReadableRowIds(const Table& source) {
  std::vector<RowId> ids;
  Cursor cursor = source.Scan(RowOrder::Jet);
  while (cursor.Next()) ids.push_back(cursor.Id());
  return ids;
}

void CopyTable(const Database& from, Database& to, const std::string& name) {
  Table source = from.OpenTable(name);
  to.CreateTable(SpecOf(source.Name(), source.Definition()));
  Table target = to.OpenTable(name);
  // Keys the engine can compute are written afresh; otherwise every entry of
  // the source is carried over as bytes, with the row's new place.
  const auto ids = ReadableRowIds(source);
  bool computeKeys = true;
  for (std::size_t n = 0; n < ids.size() && computeKeys; ++n)
    computeKeys = target.CanComputeKeys(source.ReadStored(ids[n]));
  if (ids.empty())
    computeKeys =
        target.CanComputeKeys(std::vector<StoredField>(target.Definition().columns.size()));
  const auto& sourceColumns = source.Definition().columns;
  LongValues longValues(from.Pages(), from.Maps());
  std::map<std::pair<std::uint32_t, std::uint8_t>, RowId> moved;
  for (RowId id : ids) {
    auto fields = source.ReadStored(id);
    std::vector<std::vector<std::uint8_t>> longData(fields.size());
    std::vector<std::vector<std::uint8_t>*> longPtrs(fields.size(), nullptr);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!sourceColumns[i].IsLongValue() || !fields[i]) continue;
      longData[i] = longValues.Read(*fields[i]);
      longPtrs[i] = &longData[i];
    }
    moved[{id.page, id.row}] = target.InsertCarried(std::move(fields), longPtrs, computeKeys);
  }
  if (!computeKeys) {
    const auto sourceReal = SourceRealIndexes(source.Definition());
    const auto& targetReal = target.Definition().realIndexes;
    for (std::size_t i = 0; i < targetReal.size() && i < sourceReal.size(); ++i) {
      const RealIndex& s = source.Definition().realIndexes.at(sourceReal[i]);
      IndexTree sourceTree(from.Pages(), from.Maps(), s.rootPage, s.usageMap,
                           source.Definition().firstPage);
      IndexTree targetTree(to.Pages(), to.Maps(), targetReal[i].rootPage, targetReal[i].usageMap,
                           target.Definition().firstPage);
      std::uint32_t keys = 0;
      for (IndexEntry e : sourceTree.AllEntries()) {
        auto it = moved.find({e.page, e.slot});
        if (it == moved.end()) continue;  // an entry for a row that is gone
        e.page = it->second.page;
        e.slot = it->second.row;
        e.child = 0;
        if (targetTree.Insert(e))
          PatchIndexKeyCount(to.Pages(), target.Definition().firstPage, i, ++keys);
      }
    }
  }
  PatchTableCounts(
      to.Pages(), target.Definition().firstPage, target.Definition().rowCount,
      std::max(source.Definition().nextAutoNumber, target.Definition().nextAutoNumber));
}

}  // namespace

void CompactDatabase(const std::string& source, const std::string& destination,
                     std::string_view password, FileSystem& fs) {
  if (fs.Exists(destination))
    throw JetError(ErrorKind::Io, "Database '" + destination + "' already exists.");
  // The source is only read: a book that cannot be written to compacts too.
  const Database from = Database::Open(source, password, Access::kReadOnly, fs);
  // The copy would not be encoded; refuse rather than drop the encoding.
  if (from.GetHeader().databaseKey != 0)
    throw JetError(ErrorKind::Unsupported,
                   "The engine cannot compact an encoded database: " + source + ".");
  std::optional<Database> to;
  try {
    // The copy keeps the source's own password: none stays none, whatever
    // password opened a source that has none.
    to.emplace(
        Database::CreateEmpty(destination, text::Utf16ToUtf8(from.GetHeader().password), fs));
    WriteScope scope(to->Pages());
    for (const auto& name : from.TableNames()) CopyTable(from, *to, name);
    scope.Commit();
    to.reset();
  } catch (...) {
    to.reset();
    try {  // on the disk itself: the file system that failed may fail again
      if (DiskFiles().Exists(destination)) DiskFiles().Remove(destination);
      if (DiskFiles().Exists(JournalPath(destination)))
        DiskFiles().Remove(JournalPath(destination));
    } catch (...) {
    }
    throw;
  }
}

}  // namespace vorenta::jet
