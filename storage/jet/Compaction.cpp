#include "storage/jet/Compaction.h"

#include "storage/jet/ByteCoding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/LongValueWriter.h"
#include "storage/jet/TableDefWriter.h"
#include "storage/jet/WritableDatabase.h"

namespace vorenta::jet {
namespace {

TableSpec SpecOf(const std::string& name, const TableDef& def) {
  TableSpec spec;
  spec.name = name;
  for (const auto& c : def.columns) {
    ColumnSpec cs;
    cs.name = c.name;
    cs.type = c.type;
    cs.length = static_cast<std::uint16_t>(c.type == ColumnType::Text || c.type == ColumnType::Binary ? c.length / 2 : 0);
    cs.autoNumber = c.IsAutoNumber();
    spec.columns.push_back(cs);
  }
  for (const auto& x : def.indexes) {
    if (x.kind == IndexKind::ForeignKey) continue;  // relationships are not carried
    IndexSpec is;
    is.name = x.name;
    is.primaryKey = x.kind == IndexKind::PrimaryKey;
    is.unique = x.IsUnique();
    for (const auto& ic : x.columns)
      for (const auto& c : def.columns)
        if (c.number == ic.columnNumber) is.columns.push_back(c.name);
    spec.indexes.push_back(is);
  }
  return spec;
}

void CopyTable(WritableDatabase& from, WritableDatabase& to, const std::string& name) {
  TableWriter source = from.Table(name);
  to.CreateTable(SpecOf(source.Name(), source.Definition()));
  TableWriter target = to.Table(name);
  const auto& sourceColumns = source.Definition().columns;
  LongValues longValues(from.Pages(), from.Maps());
  for (RowId id : source.RowIds()) {
    auto fields = source.ReadStored(id);
    std::vector<std::vector<std::uint8_t>> longData(fields.size());
    std::vector<std::vector<std::uint8_t>*> longPtrs(fields.size(), nullptr);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!sourceColumns[i].IsLongValue() || !fields[i]) continue;
      longData[i] = longValues.Read(*fields[i]);
      longPtrs[i] = &longData[i];
    }
    target.InsertCarried(std::move(fields), longPtrs);
  }
  PatchTableCounts(to.Pages(), target.Definition().firstPage, target.Definition().rowCount,
                   std::max(source.Definition().nextAutoNumber, target.Definition().nextAutoNumber));
}

}  // namespace

void CompactDatabase(const std::string& source, const std::string& destination, std::string_view password) {
  FileSystem& fs = DiskFiles();
  if (fs.Exists(destination))
    throw JetError(ErrorKind::Io, "Database '" + destination + "' already exists.");
  auto from = WritableDatabase::Open(source, password);
  std::unique_ptr<WritableDatabase> to;
  try {
    to = WritableDatabase::CreateEmpty(destination, password);
    WriteScope scope(to->Pages());
    for (const auto& name : from->UserTables()) CopyTable(*from, *to, name);
    scope.Commit();
    to.reset();
  } catch (...) {
    to.reset();
    try {
      if (fs.Exists(destination)) fs.Remove(destination);
      if (fs.Exists(JournalPath(destination))) fs.Remove(JournalPath(destination));
    } catch (...) {
    }
    throw;
  }
}

}  // namespace vorenta::jet
