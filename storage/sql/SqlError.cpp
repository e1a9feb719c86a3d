#include "storage/sql/SqlError.h"

#include <cstdio>

#include "storage/jet/Catalog.h"
#include "text/Unicode.h"

namespace vorenta::sql::messages {

std::string InvalidStatement() {
  return "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or "
         "'UPDATE'.";
}

std::string SyntaxInClause(std::string_view clause) {
  return "Syntax error in " + std::string(clause) + ".";
}

std::string SyntaxInExpression(std::string_view expression) {
  return "Syntax error (missing operator) in query expression '" + std::string(expression) + "'.";
}

std::string CharactersAfterEnd() { return "Characters found after end of SQL statement."; }

std::string NoValueForParameters() { return "No value given for one or more required parameters."; }

std::string TooManyParameters(size_t expected, size_t given) {
  return "Too many parameter values: the statement takes " + std::to_string(expected) + " and " +
         std::to_string(given) + " were given.";
}

std::string InputTableNotFound(std::string_view table) { return jet::MissingTableMessage(table); }

std::string UnknownField(std::string_view field) {
  return "The statement contains the following unknown field name: '" + std::string(field) +
         "'. Make sure you have typed the name correctly, and try the operation again.";
}

std::string FieldAlreadyExists(std::string_view field, std::string_view table) {
  return "Field '" + std::string(field) + "' already exists in table '" + std::string(table) + "'.";
}

std::string FieldSizeTooLong(std::string_view field) {
  return "Size of field '" + std::string(field) + "' is too long.";
}

std::string ValueCountMismatch() {
  return "Number of query values and destination fields are not the same.";
}

std::string DataTypeMismatch() { return "Data type mismatch in criteria expression."; }

std::string FieldTooSmall() {
  return "The field is too small to accept the amount of data you attempted to add. Try "
         "inserting or pasting less data.";
}

std::string InvalidBracketing(std::string_view name) {
  return "Invalid bracketing of name '" + std::string(name) + "'.";
}

std::string InvalidName(std::string_view name) {
  // Shown with U+FFFD for malformed bytes, so that the message itself is text.
  const std::string shown = text::Utf16ToUtf8(text::Utf8ToUtf16(name));
  return "'" + shown +
         "' is not a valid name. Make sure that it does not include invalid characters or "
         "punctuation and that it is not too long.";
}

std::string SystemTableReadOnly(std::string_view table) {
  return "Cannot change the system table '" + std::string(table) +
         "': the database engine keeps it itself.";
}

std::string SecondAutoNumber(std::string_view table, std::string_view existing) {
  return "Table '" + std::string(table) + "' already has an AutoNumber field, '" +
         std::string(existing) + "'; a table can have only one.";
}

std::string AutoNumberOnRows(std::string_view table, std::string_view column) {
  return "Cannot add the AutoNumber field '" + std::string(column) + "' to table '" +
         std::string(table) + "', which already holds rows; add it while the table is empty.";
}

std::string RelatedRecordRequired(std::string_view table) {
  return "You cannot add or change a record because a related record is required in table '" +
         std::string(table) + "'.";
}

std::string RelatedRecordsExist(std::string_view table) {
  return "The record cannot be deleted or changed because table '" + std::string(table) +
         "' includes related records.";
}

std::string CascadeNotCarried(std::string_view table, std::string_view relationship,
                              bool deleting) {
  return "The record cannot be deleted or changed because table '" + std::string(table) +
         "' includes related records, which relationship '" + std::string(relationship) +
         "' would " + (deleting ? "delete with it" : "change with it") +
         "; this program does not carry such changes on to related records.";
}

std::string RelationshipUnresolved(std::string_view relationship, std::string_view table,
                                   std::string_view field) {
  const std::string what =
      field.empty() ? "table '" + std::string(table) + "'"
                    : "field '" + std::string(field) + "' of table '" + std::string(table) + "'";
  return "Relationship '" + std::string(relationship) + "' refers to " + what +
         ", which this book does not hold, so the change cannot be checked against it.";
}

std::string MalformedText(std::string_view what, size_t offset, unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(byte));
  return std::string(what) + " is not valid UTF-8 text (byte " + hex + " at offset " +
         std::to_string(offset) + ").";
}

}  // namespace vorenta::sql::messages
