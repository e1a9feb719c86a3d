#pragma once
// One book file as the statements see it: read through the engine's read
// side, changed through its write side. Only one of the two has the file
// open at a time, so a reader never serves pages that a change made stale
// and the two never contend for the file.

#include <memory>
#include <optional>
#include <string>

#include "storage/jet/Database.h"
#include "storage/jet/WritableDatabase.h"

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
  // The book for reading; closes the writer if it was open.
  const jet::Database& Reader();
  // The book for changes; closes the reader if it was open.
  jet::WritableDatabase& Writer();

  // Several statements as one change. From BeginChange on, the changes are
  // held back; CommitChange stores them all at once, AbandonChange (or the
  // book closing first) drops them all. Reading is refused meanwhile, since
  // the read side does not see the held-back pages. Changes do not nest:
  // a second BeginChange, or a commit or abandon without one, throws JetError.
  void BeginChange();
  void CommitChange();
  void AbandonChange();
  bool InChange() const { return change_ != nullptr; }

 private:
  void RequireChange() const;

  std::string path_;
  std::string password_;
  std::optional<jet::Database> reader_;
  std::unique_ptr<jet::WritableDatabase> writer_;
  std::unique_ptr<jet::WriteScope> change_;  // declared after writer_: ends before it
};

}  // namespace vorenta::sql
