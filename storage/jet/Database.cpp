#include "storage/jet/Database.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "storage/jet/Coding.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Header.h"
#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"
#include "storage/jet/Names.h"
#include "storage/jet/RowCodec.h"
#include "storage/jet/SystemTables.h"
#include "storage/jet/TableDef.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

constexpr std::uint32_t kGlobalMapPageOwner = 1;
const std::vector<std::uint8_t> kDefaultOwner = {0x65,
                                                 0x89};  // the owner Jet gives its own objects

struct Layout {
  std::uint16_t fixedOffset = 0;
  std::uint16_t varIndex = 0;
};

Column MakeColumn(const ColumnSpec& spec, std::uint16_t number, Layout& layout, bool system) {
  Column c;
  c.name = spec.name;
  c.type = spec.type;
  c.number = number;
  c.sortOrder = spec.sortOrder;
  c.sortOrderVersion = spec.sortOrderVersion;
  const bool variable = spec.type == ColumnType::Text || spec.type == ColumnType::Memo ||
                        spec.type == ColumnType::Ole || spec.type == ColumnType::Binary;
  switch (spec.type) {
    case ColumnType::Boolean:
      c.length = 1;  // as Jet writes it, though the value lives in the null mask
      break;
    case ColumnType::Text:
    case ColumnType::Binary:
      if (spec.length == 0 || spec.length > 255)
        throw JetError(ErrorKind::Constraint, "The size of field '" + spec.name + "' is too long.");
      c.length = static_cast<std::uint16_t>(spec.length * 2);
      break;
    case ColumnType::Memo:
    case ColumnType::Ole:
      c.length = 0;
      break;
    default:
      // The fixed types, each of the size its values take.
      c.length = static_cast<std::uint16_t>(ValueSize(spec.type));
      if (c.length == 0)
        throw JetError(ErrorKind::Unsupported,
                       "The engine cannot create field '" + spec.name + "' of this type.");
      if (spec.type == ColumnType::Numeric) {
        c.precision = spec.precision;
        c.scale = spec.scale;
      }
  }
  if (variable) {
    c.flags = system ? (spec.type == ColumnType::Binary ? 0x32 : 0x12) : Column::kNullable;
    c.varIndex = layout.varIndex++;
    if (!system && spec.compressed &&
        (spec.type == ColumnType::Text || spec.type == ColumnType::Memo))
      c.miscFlags = Column::kCompressedUnicode;
  } else {
    c.flags = static_cast<std::uint8_t>(Column::kFixedLength | Column::kNullable |
                                        (system ? Column::kReplication : 0));
    if (spec.autoNumber) c.flags |= Column::kAutoNumber;
    c.varIndex = layout.varIndex;
    c.fixedOffset = spec.type == ColumnType::Boolean ? 0 : layout.fixedOffset;
    if (spec.type != ColumnType::Boolean)
      layout.fixedOffset = static_cast<std::uint16_t>(layout.fixedOffset + c.length);
  }
  return c;
}

}  // namespace

double JetNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return JetDateFromUnixSeconds(std::chrono::duration<double>(now).count());
}

Database::Database(std::unique_ptr<Pager> pager) : pager_(std::move(pager)), now_(JetNow()) {}

Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

namespace {

// Checks the header and the password; then the pager reads encoded pages in
// clear.
Header OpenHeader(Pager& pager, std::string_view password) {
  Header header = DecodeHeader(*pager.Read(0, "header"), pager.Name());
  if (header.databaseKey != 0 && pager.Writable())
    throw JetError(ErrorKind::Unsupported,
                   "The engine cannot change an encoded database: " + pager.Name() + ".");
  CheckPassword(header, password);
  pager.SetDatabaseKey(header.databaseKey);
  return header;
}

}  // namespace

Database Database::Open(const std::string& path, std::string_view password, Access access,
                        FileSystem& files) {
  // The pager rolls back a journal that a change which did not finish left,
  // so that nothing reads half a change.
  Database db(Pager::Open(files, path, access));
  ReadScope reading(*db.pager_);
  db.header_ = OpenHeader(*db.pager_, password);
  db.Catalog();
  return db;
}

Database Database::OpenBytes(std::string name, std::vector<std::uint8_t> bytes,
                             std::string_view password) {
  Database db(Pager::FromBytes(std::move(name), std::move(bytes)));
  db.header_ = OpenHeader(*db.pager_, password);
  db.Catalog();
  return db;
}

Database Database::CreateEmpty(const std::string& path, std::string_view password,
                               FileSystem& files) {
  Database db(Pager::Create(files, path));
  Pager& pager = *db.pager_;
  WriteScope scope(pager);
  NewHeader header;
  header.creationDate = db.now_;
  header.password = text::Utf8ToUtf16(password);
  const auto page0 = EncodeHeader(header);
  std::memcpy(pager.Write(pager.Append()), page0.data(), kPageSize);
  db.header_ = DecodeHeader(page0, path);
  std::uint8_t* page1 = pager.Write(pager.Append());
  datapage::Init(page1, kGlobalMapPageOwner);
  std::vector<std::uint8_t> global = NewInlineMap();
  std::fill(global.begin() + 5, global.end(), std::uint8_t{0xFF});
  datapage::AddRow(path, page1, global, 0, 1);
  datapage::AddRow(path, page1, NewInlineMap(), 0, 1);
  db.Maps().Set(kGlobalMap, 0, false);
  db.Maps().Set(kGlobalMap, 1, false);
  db.CreateSystemTables();
  scope.Commit();
  return db;
}

const std::string& Database::Path() const { return pager_->Name(); }

void Database::RequireChangeable() const {
  if (!Writable())
    throw JetError(ErrorKind::Unsupported,
                   pager_->Name() + " cannot be changed: it is open read-only.");
}

std::uint32_t Database::NewMapRow() {
  const auto row = NewInlineMap();
  std::vector<std::uint32_t> candidates;
  if (pager_->PageCount() > kCatalogPage && pager_->Page(kCatalogPage)[0] == 0x02)
    candidates.push_back(Get32(pager_->Page(kCatalogPage), format::kTdefOwnedMapOffset) >> 8);
  if (mapPage_) candidates.push_back(mapPage_);
  for (std::uint32_t page : candidates) {
    if (page == 0 || page >= pager_->PageCount()) continue;
    const std::uint8_t* p = pager_->Page(page);
    if (datapage::IsDataPageOf(p, format::kMapRowsOwner) && datapage::CanAdd(p, row.size())) {
      mapPage_ = page;
      return (page << 8) | datapage::AddRow(pager_->Path(), pager_->Write(page), row, 0, page);
    }
  }
  mapPage_ = Maps().Allocate();
  datapage::Init(pager_->Write(mapPage_), format::kMapRowsOwner);
  return (mapPage_ << 8) |
         datapage::AddRow(pager_->Path(), pager_->Write(mapPage_), row, 0, mapPage_);
}

std::uint32_t Database::AddTableDefinition(const TableSpec& spec, std::uint8_t tableType,
                                           std::uint32_t tdefPage) {
  const bool system = tableType == kSystemTable;
  TableDef def;
  def.firstPage = tdefPage;
  def.pages = {tdefPage};
  def.tableType = tableType;
  Layout layout;
  for (const auto& cs : spec.columns) {
    for (const auto& c : def.columns)
      if (NamesEqual(c.name, cs.name))
        throw JetError(ErrorKind::Constraint,
                       "Field '" + cs.name + "' already exists in table '" + spec.name + "'.");
    def.columns.push_back(
        MakeColumn(cs, static_cast<std::uint16_t>(def.columns.size()), layout, system));
  }
  def.maxColumns = static_cast<std::uint16_t>(def.columns.size());
  def.variableColumns = layout.varIndex;
  def.ownedPagesMap = NewMapRow();
  def.freePagesMap = NewMapRow();
  for (const auto& is : spec.indexes) {
    RealIndex r;
    r.number = static_cast<std::uint32_t>(def.realIndexes.size());
    for (const auto& name : is.columns) {
      auto c = std::find_if(def.columns.begin(), def.columns.end(),
                            [&](const Column& x) { return NamesEqual(x.name, name); });
      if (c == def.columns.end())
        throw JetError(ErrorKind::NotFound,
                       "The field '" + name + "' does not exist in table '" + spec.name + "'.");
      const std::size_t k = r.columns.size();
      r.columns.push_back({c->number, !(k < is.descending.size() && is.descending[k])});
    }
    r.usageMap = NewMapRow();
    r.rootPage = Maps().Allocate();
    const auto leaf = EmptyLeafPage(tdefPage);
    std::memcpy(pager_->Write(r.rootPage), leaf.data(), kPageSize);
    Maps().Set(r.usageMap, r.rootPage, true);
    r.flags =
        system ? SystemIndexFlags(spec.name, is.name)
        : is.flags
            ? is.flags
            : static_cast<std::uint8_t>(0x80 | (is.primaryKey ? 0x09 : 0) | (is.unique ? 0x01 : 0));
    Index x;
    x.name = is.name;
    x.number = r.number;
    x.realIndex = r.number;
    x.kind = is.primaryKey && !system ? IndexKind::PrimaryKey : IndexKind::Normal;
    if (system && is.name == "Id") x.kind = IndexKind::PrimaryKey;
    def.realIndexes.push_back(r);
    def.indexes.push_back(x);
  }
  for (auto& c : def.columns) {
    if (!c.IsLongValue()) continue;
    c.ownedPagesMap = NewMapRow();
    c.freePagesMap = NewMapRow();
  }
  UsageMaps maps = Maps();
  StoreTableDef(*pager_, maps, def, EncodeTableDef(def));
  return tdefPage;
}

void Database::AddCatalogRow(std::int32_t id, std::int32_t parentId, const std::string& name,
                             std::int16_t type, std::uint32_t flags,
                             std::vector<std::uint8_t> owner) {
  catalog_.reset();
  Table catalog(*pager_, Maps(), "MSysObjects", kCatalogPage);
  catalog.Insert({{"Id", Value(id)},
                  {"ParentId", Value(parentId)},
                  {"Name", Value(name)},
                  {"Type", Value(type)},
                  {"DateCreate", Value(DateTime{now_})},
                  {"DateUpdate", Value(DateTime{now_})},
                  {"Owner", Value(Bytes(owner.begin(), owner.end()))},
                  {"Flags", Value(static_cast<std::int32_t>(flags))}});
}

void Database::CreateSystemTables() {
  const auto& specs = SystemTableSpecs();
  std::vector<std::uint32_t> pages;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    pages.push_back(Maps().Allocate());
    std::uint8_t* p = pager_->Write(pages.back());
    p[0] = 0x02;
    p[1] = 0x01;
  }
  if (pages[0] != kCatalogPage)
    throw JetError(ErrorKind::CorruptFile, "The catalog must be on page 2.");
  for (std::size_t i = 0; i < specs.size(); ++i)
    AddTableDefinition(specs[i], kSystemTable, pages[i]);
  AddCatalogRow(kTablesContainer, kRootContainer, "Tables", kContainerObject, kSystemObjectFlag,
                kDefaultOwner);
  AddCatalogRow(kDatabasesContainer, kRootContainer, "Databases", kContainerObject,
                kSystemObjectFlag, kDefaultOwner);
  AddCatalogRow(kRelationshipsContainer, kRootContainer, "Relationships", kContainerObject,
                kSystemObjectFlag, kDefaultOwner);
  AddCatalogRow(kMSysDbId, kDatabasesContainer, "MSysDb", kDatabaseObject, kSystemObjectFlag,
                {0x64, 0x8B});
  for (std::size_t i = 0; i < specs.size(); ++i)
    AddCatalogRow(static_cast<std::int32_t>(pages[i]), kTablesContainer, specs[i].name,
                  kTableObject, kSystemObjectFlag, kDefaultOwner);
}

const std::vector<CatalogEntry>& Database::Catalog() const {
  // Read once, then again only after a new catalog row or an abandoned change.
  if (!catalog_ || catalogGeneration_ != pager_->Generation()) {
    catalog_ = ReadCatalog(*pager_);
    catalogGeneration_ = pager_->Generation();
  }
  return *catalog_;
}

std::vector<std::string> Database::TableNames() const { return UserTableNames(Catalog()); }

std::optional<Table> Database::FindTable(std::string_view name) const {
  const CatalogEntry* e = FindTableEntry(Catalog(), name);
  if (!e) return std::nullopt;
  return Table(*pager_, Maps(), e->name, e->DefinitionPage());
}

Table Database::OpenTable(std::string_view name) const {
  if (auto t = FindTable(name)) return std::move(*t);
  throw JetError(ErrorKind::NotFound, MissingTableMessage(name));
}

void Database::CreateTable(const TableSpec& spec) {
  RequireChangeable();
  WriteScope scope(*pager_);
  if (FindTable(spec.name))
    throw JetError(ErrorKind::Constraint, "Table '" + spec.name + "' already exists.");
  const std::uint32_t tdef = Maps().Allocate();
  std::uint8_t* p = pager_->Write(tdef);
  std::fill(p, p + kPageSize, std::uint8_t{0});
  p[0] = 0x02;
  p[1] = 0x01;
  AddTableDefinition(spec, kUserTable, tdef);
  AddCatalogRow(static_cast<std::int32_t>(tdef), kTablesContainer, spec.name, kTableObject, 0,
                kDefaultOwner);
  scope.Commit();
}

void Database::AddColumn(std::string_view table, const ColumnSpec& spec) {
  RequireChangeable();
  WriteScope scope(*pager_);
  Table t = OpenTable(table);
  TableDef def = t.Definition();
  for (const auto& c : def.columns)
    if (NamesEqual(c.name, spec.name))
      throw JetError(ErrorKind::Constraint,
                     "Field '" + spec.name + "' already exists in table '" + t.Name() + "'.");
  if (def.columns.size() >= 255) throw JetError(ErrorKind::Constraint, "Too many fields defined.");
  Layout layout;
  layout.fixedOffset = static_cast<std::uint16_t>(FixedAreaSize(def));
  for (const auto& c : def.columns)
    if (!c.IsFixedLength())
      layout.varIndex =
          std::max<std::uint16_t>(layout.varIndex, static_cast<std::uint16_t>(c.varIndex + 1));
  std::uint16_t number = def.maxColumns;
  for (const auto& c : def.columns)
    number = std::max<std::uint16_t>(number, static_cast<std::uint16_t>(c.number + 1));
  Column c = MakeColumn(spec, number, layout, def.tableType == kSystemTable);
  if (c.IsLongValue()) {
    c.ownedPagesMap = NewMapRow();
    c.freePagesMap = NewMapRow();
  }
  UsageMaps maps = Maps();
  SpliceColumn(*pager_, maps, def, c);
  if (t.Definition().variableColumns == 0 && !c.IsFixedLength())
    Table(*pager_, maps, t.Name(), def.firstPage).RewriteRows(t);
  scope.Commit();
}

void Database::CarryTableDefinition(const PageSource& from, const TableDef& source,
                                    std::string_view name, std::uint32_t firstPage,
                                    const std::map<std::uint32_t, std::uint32_t>& tablePages) {
  RequireChangeable();
  TableDef def = source;
  def.firstPage = firstPage;
  def.pages = {firstPage};
  def.ownedPagesMap = NewMapRow();
  def.freePagesMap = NewMapRow();
  for (auto& r : def.realIndexes) {
    r.usageMap = NewMapRow();
    r.rootPage = Maps().Allocate();
    const auto leaf = EmptyLeafPage(firstPage);
    std::memcpy(pager_->Write(r.rootPage), leaf.data(), kPageSize);
    Maps().Set(r.usageMap, r.rootPage, true);
  }
  for (auto& c : def.columns) {
    if (!c.IsLongValue()) continue;
    c.ownedPagesMap = NewMapRow();
    c.freePagesMap = NewMapRow();
  }
  for (auto& x : def.indexes) {
    if (x.kind != IndexKind::ForeignKey) continue;
    const auto related = tablePages.find(x.relatedTablePage);
    if (related == tablePages.end())
      throw JetError(ErrorKind::Unsupported,
                     "The engine cannot carry relationship index '" + x.name + "' of table '" +
                         std::string(name) + "': its related table (page " +
                         std::to_string(x.relatedTablePage) + ") is not in " + from.Name() + ".");
    x.relatedTablePage = related->second;
  }
  UsageMaps maps = Maps();
  StoreTableDef(*pager_, maps, def, RelocatedTableDef(from, source, def));
}

std::int32_t Database::Insert(std::string_view table, const NamedValues& values) {
  RequireChangeable();
  pager_->BoundMemory();  // a change of many rows, one at a time, holds few pages
  WriteScope scope(*pager_);
  const std::int32_t n = OpenTable(table).Insert(values);
  scope.Commit();
  return n;
}

void Database::Update(std::string_view table, RowId id, const NamedValues& values) {
  RequireChangeable();
  pager_->BoundMemory();  // a change of many rows, one at a time, holds few pages
  WriteScope scope(*pager_);
  OpenTable(table).Update(id, values);
  scope.Commit();
}

void Database::Delete(std::string_view table, RowId id) {
  RequireChangeable();
  pager_->BoundMemory();  // a change of many rows, one at a time, holds few pages
  WriteScope scope(*pager_);
  OpenTable(table).Delete(id);
  scope.Commit();
}

}  // namespace vorenta::jet
