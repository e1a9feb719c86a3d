#include "storage/jet/Database.h"

#include "storage/jet/Journal.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Pager.h"

namespace vorenta::jet {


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

std::vector<std::string> Database::TableNames() const { return UserTableNames(catalog_); }

std::optional<Table> Database::FindTable(std::string_view name) const {
  const CatalogEntry* e = FindTableEntry(catalog_, name);
  if (!e) return std::nullopt;
  return Table(*file_, e->name, e->DefinitionPage());
}

Table Database::OpenTable(std::string_view name) const {
  if (auto t = FindTable(name)) return std::move(*t);
  throw JetError(ErrorKind::NotFound, MissingTableMessage(name));
}

}  // namespace vorenta::jet
