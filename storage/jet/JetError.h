#pragma once
// The one exception family of the Jet engine. Every failure the engine reports
// is a JetError with a kind and a UTF-8 message fit to show a user; messages
// about a damaged file name the file, the page and what was wrong.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vorenta::jet {

enum class ErrorKind {
  CorruptFile,     // the file breaks the format (or is not a Jet 4 file at all)
  WrongPassword,   // the database password does not match: "Not a valid password."
  NotFound,        // a table, column or other named object does not exist
  Constraint,      // a write would break a rule of the table (write side)
  Io,              // the operating system failed to open, read or write the file
  Unsupported,     // a genuine structure that this engine does not handle
  InUse,           // another program holds the file's lock past the wait
  TextTooLong,     // a text longer than its column holds; Subject() names the column
  DiskFull,        // a write failed for want of room on the disk
  AccessDenied,    // the system refused to open, change or remove a file
  ForeignJournal,  // the journal beside the book is not one of its unfinished change
  NeedsRecovery,   // the book may hold part of a change that no journal can undo
};

class JetError : public std::runtime_error {
 public:
  JetError(ErrorKind kind, const std::string& message, std::string subject = {})
      : std::runtime_error(message), kind_(kind), subject_(std::move(subject)) {}
  ErrorKind Kind() const { return kind_; }
  // What a caller that words the error itself must name (the column of
  // TextTooLong); empty for the other kinds.
  const std::string& Subject() const { return subject_; }

 private:
  ErrorKind kind_;
  std::string subject_;
};

// "<file> is damaged: page <page>: <what>" (kind CorruptFile).
[[noreturn]] void ThrowCorrupt(std::string_view file, std::uint32_t page, std::string_view what);
// "<file> is damaged: <what>" (kind CorruptFile), for faults not tied to a page.
[[noreturn]] void ThrowCorrupt(std::string_view file, std::string_view what);

}  // namespace vorenta::jet
