#include "storage/jet/Database.h"

#include "storage/jet/Journal.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Names.h"
#include "storage/jet/Pager.h"

namespace vorenta::jet {
namespace {

constexpr std::int16_t kObjectTable = 1;

// The catalog: every row of MSysObjects (TDEF page 2).
std::vector<CatalogEntry> ReadCatalog(const PageSource& file) {
  const Table objects(file, "MSysObjects", format::kCatalogTdefPage);
  auto column = [&](const char* name, ColumnType type) {
    const auto& cols = objects.Columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (cols[i].name != name) continue;
      if (cols[i].type != type)
        ThrowCorrupt(file.Name(), format::kCatalogTdefPage,
                     std::string("catalog column '") + name + "' has the wrong type");
      return i;
    }
    ThrowCorrupt(file.Name(), format::kCatalogTdefPage,
                 std::string("the catalog (MSysObjects) has no column '") + name + "'");
  };
  const std::size_t id = column("Id", ColumnType::Long);
  const std::size_t parentId = column("ParentId", ColumnType::Long);
  const std::size_t name = column("Name", ColumnType::Text);
  const std::size_t type = column("Type", ColumnType::Integer);
  const std::size_t flags = column("Flags", ColumnType::Long);

  std::vector<CatalogEntry> entries;
  for (Cursor c = objects.Scan(); c.Next();) {
    const auto& v = c.Values();
    CatalogEntry e;
    if (const auto* x = v[id].GetIf<std::int32_t>()) e.id = *x;
    if (const auto* x = v[parentId].GetIf<std::int32_t>()) e.parentId = *x;
    if (const auto* x = v[name].GetIf<std::string>()) e.name = *x;
    if (const auto* x = v[type].GetIf<std::int16_t>()) e.type = *x;
    if (const auto* x = v[flags].GetIf<std::int32_t>()) e.flags = static_cast<std::uint32_t>(*x);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

bool CatalogEntry::IsUserTable() const {
  return (type & 0x7F) == kObjectTable && (flags & format::kSystemObjectFlags) == 0;
}

Database::Database(std::unique_ptr<Pager> file, std::string_view password)
    : file_(std::move(file)) {
  header_ = DecodeHeader(*file_->Read(0, "header"), file_->Name());
  CheckPassword(header_, password);
  file_->SetDatabaseKey(header_.databaseKey);
  catalog_ = ReadCatalog(*file_);
}

Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Database Database::Open(const std::string& path, std::string_view password) {
  // A change that did not finish left its journal: roll it back first, so
  // that no reader sees half a change.
  RollBackJournal(DiskFiles(), path);
  return Database(Pager::Open(DiskFiles(), path, Access::kReadOnly), password);
}

Database Database::OpenBytes(std::string name, std::vector<std::uint8_t> bytes,
                             std::string_view password) {
  return Database(Pager::FromBytes(std::move(name), std::move(bytes)), password);
}

const std::string& Database::Path() const { return file_->Name(); }

std::vector<std::string> Database::TableNames() const {
  std::vector<std::string> names;
  for (const auto& e : catalog_)
    if (e.IsUserTable()) names.push_back(e.name);
  return names;
}

std::optional<Table> Database::FindTable(std::string_view name) const {
  const std::u16string folded = FoldedUtf16(name);
  for (const auto& e : catalog_) {
    if ((e.type & 0x7F) != kObjectTable || FoldedUtf16(e.name) != folded) continue;
    return Table(*file_, e.name, e.DefinitionPage());
  }
  return std::nullopt;
}

Table Database::OpenTable(std::string_view name) const {
  if (auto t = FindTable(name)) return std::move(*t);
  throw JetError(ErrorKind::NotFound,
                 "The Microsoft Jet database engine cannot find the input table or query '" +
                     std::string(name) +
                     "'. Make sure it exists and that its name is spelled correctly.");
}

}  // namespace vorenta::jet
