#include "storage/sql/Relationships.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "storage/jet/Names.h"
#include "storage/sql/RowFilter.h"
#include "storage/sql/SqlError.h"

namespace vorenta::sql {
namespace {

constexpr const char* kRelationshipTable = "MSysRelationships";

using Key = std::string;
using Row = std::vector<jet::Value>;
using Kinds = std::vector<const jet::Column*>;

Kinds KindsAt(const std::vector<jet::Column>& columns, const std::vector<size_t>& positions) {
  Kinds out;
  for (size_t i : positions) out.push_back(&columns[i]);
  return out;
}

std::optional<size_t> FindColumn(const std::vector<jet::Column>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (jet::NamesEqual(columns[i].name, name)) return i;
  return std::nullopt;
}

std::string TextOf(const jet::Value& v) {
  const std::string* s = v.GetIf<std::string>();
  return s ? *s : std::string();
}

// The columns `names` of `table` as positions; a name it lacks means the
// relationship cannot be checked.
std::vector<size_t> Positions(const Relationship& r, const std::string& table,
                              const std::vector<jet::Column>& columns,
                              const std::vector<std::string>& names) {
  std::vector<size_t> out;
  for (const std::string& name : names) {
    const std::optional<size_t> i = FindColumn(columns, name);
    if (!i)
      throw SqlError(SqlErrorKind::Unsupported,
                     messages::RelationshipUnresolved(r.name, table, name));
    out.push_back(*i);
  }
  return out;
}

jet::Table OpenSide(const jet::Database& db, const Relationship& r, const std::string& table) {
  std::optional<jet::Table> t = db.FindTable(table);
  if (!t)
    throw SqlError(SqlErrorKind::Unsupported, messages::RelationshipUnresolved(r.name, table, ""));
  return std::move(*t);
}

// The values at `positions` of `row` compared as the referenced table's
// columns `kinds` compare them, each part with its length so that parts
// cannot run together; nullopt when a part is null, which refers to nothing.
std::optional<Key> CompositeKey(const Row& row, const std::vector<size_t>& positions,
                                const Kinds& kinds) {
  Key key;
  for (size_t k = 0; k < positions.size(); ++k) {
    const std::optional<std::string> part = EqualityKey(*kinds[k], row[positions[k]]);
    if (!part) return std::nullopt;
    key += std::to_string(part->size()) + ':' + *part;
  }
  return key;
}

// The keys of `wanted` that some row of `table` holds at `positions`, rows
// in `except` aside. One pass over the table, decoding the key columns only.
std::set<Key> KeysHeld(const jet::Table& table, const std::vector<size_t>& positions,
                       const Kinds& kinds, const std::set<Key>& wanted,
                       const std::set<jet::RowId>& except) {
  std::set<Key> held;
  if (wanted.empty()) return held;
  for (jet::Cursor c = table.Scan(jet::RowOrder::Jet, positions); c.Next();) {
    if (except.count(c.Id())) continue;
    const std::optional<Key> key = CompositeKey(c.Values(), positions, kinds);
    if (key && wanted.count(*key)) held.insert(*key);
    if (held.size() == wanted.size()) break;
  }
  return held;
}

}  // namespace

std::vector<Relationship> ReadRelationships(const jet::Database& db) {
  std::optional<jet::Table> table = db.FindTable(kRelationshipTable);
  if (!table) return {};
  const std::vector<std::string> names = {"szRelationship",    "grbit",    "icolumn",
                                          "szObject",          "szColumn", "szReferencedObject",
                                          "szReferencedColumn"};
  std::vector<size_t> at;
  for (const std::string& name : names) {
    const std::optional<size_t> i = FindColumn(table->Columns(), name);
    if (!i)
      throw SqlError(SqlErrorKind::Unsupported,
                     "The table MSysRelationships has no field '" + name +
                         "', so the relationships of this book cannot be checked.");
    at.push_back(*i);
  }
  struct Part {
    std::int64_t order;
    std::string column, referencedColumn;
  };
  std::map<std::string, Relationship> byName;
  std::map<std::string, std::vector<Part>> parts;
  for (jet::Cursor c = table->Scan(jet::RowOrder::Jet, at); c.Next();) {
    const Row& v = c.Values();
    const std::string name = TextOf(v[at[0]]);
    Relationship& r = byName[name];
    r.name = name;
    if (const std::int32_t* flags = v[at[1]].GetIf<std::int32_t>())
      r.flags = static_cast<std::uint32_t>(*flags);
    r.table = TextOf(v[at[3]]);
    r.referencedTable = TextOf(v[at[5]]);
    const std::int32_t* order = v[at[2]].GetIf<std::int32_t>();
    parts[name].push_back({order ? *order : 0, TextOf(v[at[4]]), TextOf(v[at[6]])});
  }
  std::vector<Relationship> out;
  for (auto& [name, r] : byName) {
    auto& p = parts[name];
    std::stable_sort(p.begin(), p.end(),
                     [](const Part& a, const Part& b) { return a.order < b.order; });
    for (const Part& part : p) {
      r.columns.push_back(part.column);
      r.referencedColumns.push_back(part.referencedColumn);
    }
    out.push_back(std::move(r));
  }
  return out;
}

RelationshipChecks::RelationshipChecks(const jet::Database& db, const jet::Table& table)
    : db_(db), tableName_(table.Name()), columns_(table.Columns()) {
  for (Relationship& r : ReadRelationships(db)) {
    if (!r.Enforced()) continue;
    if (jet::NamesEqual(r.referencedTable, tableName_)) {
      for (size_t i : Positions(r, tableName_, columns_, r.referencedColumns))
        keyColumns_.push_back(i);
      referredTo_.push_back(r);
    }
    if (jet::NamesEqual(r.table, tableName_)) {
      for (size_t i : Positions(r, tableName_, columns_, r.columns)) keyColumns_.push_back(i);
      referring_.push_back(std::move(r));
    }
  }
  std::sort(keyColumns_.begin(), keyColumns_.end());
  keyColumns_.erase(std::unique(keyColumns_.begin(), keyColumns_.end()), keyColumns_.end());
}

std::vector<RelationshipChecks::Row> RelationshipChecks::ReadKeys(
    jet::Table& table, const std::vector<jet::RowId>& ids) const {
  std::vector<Row> rows;
  rows.reserve(ids.size());
  for (jet::RowId id : ids) rows.push_back(table.ReadRow(id, keyColumns_));
  return rows;
}

void RelationshipChecks::RequireReferencedRows(const Relationship& r,
                                               const std::vector<Row>& rows) const {
  const jet::Table referenced = OpenSide(db_, r, r.referencedTable);
  const std::vector<size_t> theirs =
      Positions(r, referenced.Name(), referenced.Columns(), r.referencedColumns);
  const std::vector<size_t> mine = Positions(r, tableName_, columns_, r.columns);
  const Kinds kinds = KindsAt(referenced.Columns(), theirs);
  std::set<Key> wanted;
  for (const Row& row : rows)
    if (std::optional<Key> key = CompositeKey(row, mine, kinds)) wanted.insert(std::move(*key));
  if (KeysHeld(referenced, theirs, kinds, wanted, {}).size() < wanted.size())
    throw SqlError(SqlErrorKind::Constraint, messages::RelatedRecordRequired(referenced.Name()));
}

void RelationshipChecks::RequireNoReferringRows(const Relationship& r, const std::vector<Row>& rows,
                                                bool deleting,
                                                const std::set<jet::RowId>& goingWith) const {
  const jet::Table referring = OpenSide(db_, r, r.table);
  const std::vector<size_t> theirs = Positions(r, referring.Name(), referring.Columns(), r.columns);
  const std::vector<size_t> mine = Positions(r, tableName_, columns_, r.referencedColumns);
  const Kinds kinds = KindsAt(columns_, mine);
  std::set<Key> wanted;
  for (const Row& row : rows)
    if (std::optional<Key> key = CompositeKey(row, mine, kinds)) wanted.insert(std::move(*key));
  const bool self = jet::NamesEqual(r.table, tableName_);
  if (KeysHeld(referring, theirs, kinds, wanted, self ? goingWith : std::set<jet::RowId>{}).empty())
    return;
  const std::uint32_t cascade =
      deleting ? Relationship::kCascadeDeletes : Relationship::kCascadeUpdates;
  throw SqlError(SqlErrorKind::Constraint,
                 (r.flags & cascade)
                     ? messages::CascadeNotCarried(referring.Name(), r.name, deleting)
                     : messages::RelatedRecordsExist(referring.Name()));
}

void RelationshipChecks::BeforeInsert(const jet::NamedValues& values) const {
  if (referring_.empty()) return;
  Row row(columns_.size());
  for (const auto& [name, value] : values)
    if (const std::optional<size_t> i = FindColumn(columns_, name)) row[*i] = value;
  for (const Relationship& r : referring_) RequireReferencedRows(r, {row});
}

void RelationshipChecks::BeforeUpdate(jet::Table& table, const std::vector<jet::RowId>& ids,
                                      const jet::NamedValues& values) const {
  std::vector<std::pair<size_t, const jet::Value*>> assigned;
  for (const auto& [name, value] : values)
    if (const std::optional<size_t> i = FindColumn(columns_, name))
      assigned.emplace_back(*i, &value);
  auto assigns = [&](const Relationship& r, const std::vector<std::string>& names) {
    const std::vector<size_t> at = Positions(r, tableName_, columns_, names);
    return std::any_of(assigned.begin(), assigned.end(), [&](const auto& a) {
      return std::find(at.begin(), at.end(), a.first) != at.end();
    });
  };
  std::optional<std::vector<Row>> before, after;
  auto load = [&] {
    if (before) return;
    before = ReadKeys(table, ids);
    after = before;
    for (Row& row : *after)
      for (const auto& [i, value] : assigned) row[i] = *value;
  };
  for (const Relationship& r : referring_) {
    if (!assigns(r, r.columns)) continue;
    load();
    RequireReferencedRows(r, *after);
  }
  for (const Relationship& r : referredTo_) {
    if (!assigns(r, r.referencedColumns)) continue;
    load();
    const std::vector<size_t> mine = Positions(r, tableName_, columns_, r.referencedColumns);
    const Kinds kinds = KindsAt(columns_, mine);
    std::vector<Row> changed;
    for (size_t n = 0; n < before->size(); ++n)
      if (CompositeKey((*before)[n], mine, kinds) != CompositeKey((*after)[n], mine, kinds))
        changed.push_back((*before)[n]);
    RequireNoReferringRows(r, changed, false, {});
  }
}

void RelationshipChecks::BeforeDelete(jet::Table& table, const std::vector<jet::RowId>& ids) const {
  if (referredTo_.empty()) return;
  const std::vector<Row> rows = ReadKeys(table, ids);
  const std::set<jet::RowId> going(ids.begin(), ids.end());
  for (const Relationship& r : referredTo_) RequireNoReferringRows(r, rows, true, going);
}

}  // namespace vorenta::sql
