#pragma once
// The errors of the statement layer. Messages read like the Jet engine's so
// that a user sees what Access users see, and each names what is wrong.

#include <string>
#include <string_view>

#include "storage/jet/JetError.h"

namespace vorenta::sql {

enum class SqlErrorKind {
  Syntax,        // the statement text cannot be parsed
  NotFound,      // a table or column the statement names does not exist
  Parameters,    // a parameter is missing, extra or of the wrong type
  TypeMismatch,  // a value cannot be compared with or stored in a column
  Constraint,    // the table refuses the change (duplicate column, too long a text)
  Unsupported,   // valid SQL that this engine does not run
};

// A JetError, so that the data layer throws one family: callers catch
// jet::JetError for anything the book or a statement refuses. The engine's
// kinds have no place for statement faults; those carry their own kind here.
class SqlError : public jet::JetError {
 public:
  SqlError(SqlErrorKind kind, const std::string& message)
      : jet::JetError(EngineKind(kind), message), sqlKind_(kind) {}
  SqlErrorKind SqlKind() const { return sqlKind_; }

 private:
  static jet::ErrorKind EngineKind(SqlErrorKind kind) {
    switch (kind) {
      case SqlErrorKind::NotFound:
        return jet::ErrorKind::NotFound;
      case SqlErrorKind::TypeMismatch:
      case SqlErrorKind::Constraint:
        return jet::ErrorKind::Constraint;
      default:
        return jet::ErrorKind::Unsupported;
    }
  }
  SqlErrorKind sqlKind_;
};

// The messages, in one place so that the parser, the executor and the tests
// agree on them.
namespace messages {
std::string InvalidStatement();
std::string SyntaxInClause(std::string_view clause);  // "Syntax error in FROM clause."
std::string SyntaxInExpression(std::string_view expression);
std::string CharactersAfterEnd();
std::string NoValueForParameters();
std::string TooManyParameters(size_t expected, size_t given);
std::string InputTableNotFound(std::string_view table);
std::string UnknownField(std::string_view field);
std::string FieldAlreadyExists(std::string_view field, std::string_view table);
std::string FieldSizeTooLong(std::string_view field);
std::string ValueCountMismatch();
std::string DataTypeMismatch();
std::string FieldTooSmall();
std::string InvalidBracketing(std::string_view name);  // an unclosed [ or `
std::string InvalidName(std::string_view name);
std::string SystemTableReadOnly(std::string_view table);
std::string SecondAutoNumber(std::string_view table, std::string_view existing);
std::string AutoNumberOnRows(std::string_view table, std::string_view column);
// Relationships: a row that refers to a missing one; rows that refer to one
// about to go or change its key; the same where Jet would cascade, which the
// engine does not; a relationship naming what the book lacks (`field` empty:
// the table).
std::string RelatedRecordRequired(std::string_view table);
std::string RelatedRecordsExist(std::string_view table);
std::string CascadeNotCarried(std::string_view table, std::string_view relationship, bool deleting);
std::string RelationshipUnresolved(std::string_view relationship, std::string_view table,
                                   std::string_view field);
// `what` is "The value of parameter 2", "A text in the statement", ...
std::string MalformedText(std::string_view what, size_t offset, unsigned char byte);
}  // namespace messages

}  // namespace vorenta::sql
