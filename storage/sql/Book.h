#pragma once
// One book file as the statements see it: one Database, opened read-only
// until the first change and for changes from then on (which reads as
// well), so that a book that is only ever read needs no write access.

#include <memory>
#include <optional>
#include <string>

#include "storage/jet/Database.h"

namespace vorenta::sql {

class Book {
 public:
  // Opens the file for reading, which checks the database password: throws
  // JetError ("Not a valid password.", a damaged or missing file). A journal
  // left beside the file by a change that did not finish is rolled back first.
  Book(std::string path, std::string password);
  Book(Book&&) noexcept;
  Book& operator=(Book&&) noexcept;
  ~Book();

  const std::string& Path() const { return path_; }
  // The book for reading, open read-only or for changes as it is.
  const jet::Database& Reader();
  // The book for changes; reopens it for changes if it was open read-only.
  jet::Database& Writer();

  // Several statements as one change. From BeginChange on, the changes are
  // held back; CommitChange stores them all at once, AbandonChange (or the
  // book closing first) drops them all. Reading is refused meanwhile.
  // Changes do not nest: a second BeginChange, or a commit or abandon
  // without one, throws JetError.
  void BeginChange();
  void CommitChange();
  void AbandonChange();
  bool InChange() const { return change_ != nullptr; }

 private:
  void RequireChange() const;

  std::string path_;
  std::string password_;
  std::optional<jet::Database> db_;
  std::unique_ptr<jet::WriteScope> change_;  // declared after db_: ends before it
};

}  // namespace vorenta::sql
