#include "storage/sql/Book.h"

#include "storage/jet/FileIO.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"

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
  if (!reader_) {
    writer_.reset();
    // The read side does not look for a journal; a change cut short by a
    // crash must be undone before anything is read.
    jet::RollBackJournal(jet::DiskFiles(), path_);
    reader_.emplace(jet::Database::Open(path_, password_));
  }
  return *reader_;
}

jet::WritableDatabase& Book::Writer() {
  if (!writer_) {
    reader_.reset();
    writer_ = jet::WritableDatabase::Open(path_, password_);
  }
  return *writer_;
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
