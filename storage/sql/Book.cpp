#include "storage/sql/Book.h"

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
