#include "storage/sql/Book.h"

#include "storage/jet/JetError.h"

namespace vorenta::sql {

Book::Book(std::string path, std::string password)
    : path_(std::move(path)), password_(std::move(password)) {
  Reader();
}

Book::Book(Book&&) noexcept = default;
Book& Book::operator=(Book&&) noexcept = default;
Book::~Book() = default;

const jet::Database& Book::Reader() {
  if (change_)
    throw jet::JetError(jet::ErrorKind::Unsupported,
                        "A statement that reads rows cannot run inside a transaction.");
  if (!db_) db_.emplace(jet::Database::Open(path_, password_));
  return *db_;
}

jet::Database& Book::Writer() {
  if (!db_ || !db_->Writable()) {
    db_.reset();  // one handle on the file at a time
    db_.emplace(jet::Database::Open(path_, password_, jet::Access::kReadWrite));
  }
  return *db_;
}

void Book::BeginChange() {
  if (change_) throw jet::JetError(jet::ErrorKind::Unsupported, "A transaction is already open.");
  change_ = std::make_unique<jet::WriteScope>(Writer().Pages());
}

void Book::CommitChange() {
  RequireChange();
  // Closed before the commit, so a failed commit leaves no transaction open.
  const std::unique_ptr<jet::WriteScope> change = std::move(change_);
  change->Commit();
}

void Book::AbandonChange() {
  RequireChange();
  change_.reset();
}

void Book::RequireChange() const {
  if (!change_) throw jet::JetError(jet::ErrorKind::Unsupported, "No transaction is open.");
}

}  // namespace vorenta::sql
