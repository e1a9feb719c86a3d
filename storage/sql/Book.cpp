#include "storage/sql/Book.h"

#include "storage/jet/FileIO.h"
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

}  // namespace vorenta::sql
