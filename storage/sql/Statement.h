#pragma once
// The parsed form of the statements the engine runs. Names are kept as
// written; the executor matches them against the table without regard to case.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "storage/jet/Value.h"

namespace vorenta::sql {

// A value in a statement: the n-th '?' (from 0, in text order) or a literal.
struct Operand {
  std::optional<size_t> parameter;
  jet::Value literal;
};

// A WHERE condition: a comparison of a column with a value, or AND, OR and
// NOT over conditions.
struct Condition {
  enum class Kind { Compare, And, Or, Not };
  enum class Op {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Like,
    IsNull,
    IsNotNull,
    Between  // from `value` to `between`, both included, whichever is the larger
  };
  Kind kind = Kind::Compare;
  std::string column;               // Compare
  Op op = Op::Equal;                // Compare
  Operand value;                    // Compare, except IsNull and IsNotNull
  Operand between;                  // Between: the other end
  std::vector<Condition> operands;  // And, Or: two; Not: one
};

struct SortColumn {
  std::string column;
  bool descending = false;
};

struct SelectStatement {
  std::vector<std::string> columns;  // empty for '*' (and for COUNT(*))
  // SELECT COUNT(*) [AS name]: one row, the number of rows the WHERE keeps,
  // in a column named as Jet names an expression without a name.
  bool countRows = false;
  std::string countName = "Expr1000";
  std::string table;
  std::optional<Condition> where;
  std::vector<SortColumn> orderBy;
};

struct InsertStatement {
  std::string table;
  std::vector<std::string> columns;
  std::vector<Operand> values;
};

struct Assignment {
  std::string column;
  Operand value;
};

struct UpdateStatement {
  std::string table;
  std::vector<Assignment> assignments;
  std::optional<Condition> where;
};

struct DeleteStatement {
  std::string table;
  std::optional<Condition> where;
};

// A column type of ALTER TABLE ... ADD, reduced to what a Jet column is.
struct ColumnType {
  enum class Kind {
    Text,
    Memo,
    Byte,
    Integer,
    Long,
    Single,
    Double,
    Currency,
    DateTime,
    Boolean,
    AutoNumber
  };
  Kind kind;
  std::uint16_t length = 0;  // characters, for Text
};

struct AlterTableAddStatement {
  std::string table;
  std::string column;
  ColumnType type;
};

using Statement = std::variant<SelectStatement, InsertStatement, UpdateStatement, DeleteStatement,
                               AlterTableAddStatement>;

struct ParsedStatement {
  Statement statement;
  size_t parameterCount = 0;
};

}  // namespace vorenta::sql
