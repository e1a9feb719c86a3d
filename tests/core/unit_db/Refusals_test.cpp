// Changes that a statement may not make are refused before the engine writes
// anything: the book stays byte for byte as it was, with no journal beside it.
// What stays allowed next to each refusal is checked too, so that a refusal
// cannot pass by refusing everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/jet/Database.h"
#include "tests/core/unit_db/TestBooks.h"

namespace vorenta::storage {
namespace {

using testing::CopyFixture;
using testing::ErrorOf;
using testing::MakeBook;
using testing::PathOf;
using testing::ReadWholeFile;
using testing::TempFolder;

const std::string kSystemTable = "': the database engine keeps it itself.";
const std::string kNotAName =
    "' is not a valid name. Make sure that it does not include invalid characters or "
    "punctuation and that it is not too long.";

struct Case {
  const char* why;
  std::string sql;
  std::vector<std::string> values;
  std::string outcome;  // the error's message, or "no error"
};

class Refusals : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeBook(folder_);
    connection_.SetConnectionString(CompactConnectionString(path_, "Qz7rTk2mWx9p"));
  }

  std::string Run(const Case& c) {
    TADOQuery query(connection_);
    query.SetSQL(c.sql);
    for (size_t i = 0; i < c.values.size(); ++i) query.Parameters()[i].SetText(c.values[i]);
    return ErrorOf([&] { query.ReturnsRows() ? query.Open() : void(query.ExecSQL()); });
  }

  // The cases run on a copy of a shared fixture (no database password).
  bool UseCopyOf(const std::string& fixture) {
    const std::optional<std::string> copy = CopyFixture(folder_, fixture, fixture);
    if (!copy) return false;
    path_ = *copy;
    connection_.SetConnectionString(CompactConnectionString(path_, ""));
    return true;
  }

  // Each case on the same book; a refused one must leave it as it was.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const std::string before = ReadWholeFile(path_);
      EXPECT_EQ(Run(c), c.outcome) << c.why;
      connection_.Close();
      if (c.outcome == "no error") continue;
      EXPECT_TRUE(ReadWholeFile(path_) == before) << c.why << ": the file changed";
      EXPECT_FALSE(std::filesystem::exists(PathOf(path_ + "-journal"))) << c.why;
    }
  }

  TempFolder folder_;
  std::string path_;
  TADOConnection connection_;
};

TEST_F(Refusals, SystemTablesAreReadNeverChanged) {
  Check({
      {"the catalog row of a table",
       "DELETE FROM MSysObjects WHERE Name = 'data'",
       {},
       "Cannot change the system table 'MSysObjects" + kSystemTable},
      {"names without regard to case",
       "delete from (msysobjects)",
       {},
       "Cannot change the system table 'MSysObjects" + kSystemTable},
      {"a new catalog row",
       "INSERT INTO MSysObjects (Name, Type) VALUES (?, 1)",
       {"x"},
       "Cannot change the system table 'MSysObjects" + kSystemTable},
      {"permissions",
       "INSERT INTO MSysACEs (ACM) VALUES (?)",
       {"1"},
       "Cannot change the system table 'MSysACEs" + kSystemTable},
      {"catalog flags",
       "UPDATE MSysObjects SET Flags = ? WHERE Name = ?",
       {"0", "MSysACEs"},
       "Cannot change the system table 'MSysObjects" + kSystemTable},
      {"a catalog column",
       "ALTER TABLE MSysObjects ADD COLUMN c TEXT(10)",
       {},
       "Cannot change the system table 'MSysObjects" + kSystemTable},
      {"a missing table is still not found",
       "DELETE FROM MSysNothing",
       {},
       "The Microsoft Jet database engine cannot find the input table or query 'MSysNothing'. "
       "Make sure it exists and that its name is spelled correctly."},
      {"reading the catalog", "SELECT Name FROM MSysObjects WHERE Name = 'data'", {}, "no error"},
      {"a user table", "DELETE FROM data", {}, "no error"},
  });

  TADOQuery catalog(connection_);
  catalog.SetSQL("SELECT Name FROM MSysObjects WHERE Name = 'data'");
  catalog.Open();
  ASSERT_EQ(catalog.RecordCount(), 1);
  const std::string before = ReadWholeFile(path_);
  EXPECT_EQ(ErrorOf([&] { catalog.Delete(); }),
            "Cannot change the system table 'MSysObjects" + kSystemTable)
      << "a row set's delete";
  connection_.Close();
  EXPECT_TRUE(ReadWholeFile(path_) == before);
}

TEST_F(Refusals, NewColumnsTakeOnlyNamesJetAllows) {
  const std::string longest(64, 'n');
  const std::string longestChinese = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "字";
    return s;
  }();
  // U+1F600 takes two UTF-16 units, which Jet counts.
  const std::string tooLongByAPair = std::string(63, 'p') + "\xF0\x9F\x98\x80";
  Check({
      {"a period", "ALTER TABLE data ADD COLUMN [a.b] TEXT(10)", {}, "'a.b" + kNotAName},
      {"an exclamation mark", "ALTER TABLE data ADD [a!b] LONG", {}, "'a!b" + kNotAName},
      {"a back quote", "ALTER TABLE data ADD [a`b] LONG", {}, "'a`b" + kNotAName},
      {"a bracket", "ALTER TABLE data ADD `a[b` LONG", {}, "'a[b" + kNotAName},
      {"a leading space", "ALTER TABLE data ADD [ a] LONG", {}, "' a" + kNotAName},
      {"a control character", "ALTER TABLE data ADD [a\tb] LONG", {}, "'a\tb" + kNotAName},
      {"malformed UTF-8", "ALTER TABLE data ADD [a\xFF] LONG", {}, "'a\xEF\xBF\xBD" + kNotAName},
      {"65 characters",
       "ALTER TABLE data ADD " + longest + "n LONG",
       {},
       "'" + longest + "n" + kNotAName},
      {"65 UTF-16 units",
       "ALTER TABLE data ADD " + tooLongByAPair + " LONG",
       {},
       "'" + tooLongByAPair + kNotAName},
      {"64 characters", "ALTER TABLE data ADD " + longest + " LONG", {}, "no error"},
      {"64 Chinese characters",
       "ALTER TABLE data ADD " + longestChinese + " TEXT(20)",
       {},
       "no error"},
      {"inner spaces and other punctuation",
       "ALTER TABLE data ADD [生日 (公历) #1] DATETIME",
       {},
       "no error"},
  });
}

TEST_F(Refusals, ATableHasOneAutoNumberFieldAndItNumbersEveryRow) {
  Check({
      {"data numbers its rows by 编号",
       "ALTER TABLE data ADD COLUMN 序号 COUNTER",
       {},
       "Table 'data' already has an AutoNumber field, '编号'; a table can have only one."},
      {"under another type name",
       "ALTER TABLE data ADD 序号 AUTOINCREMENT",
       {},
       "Table 'data' already has an AutoNumber field, '编号'; a table can have only one."},
      {"a plain Long beside it", "ALTER TABLE data ADD 序号 LONG", {}, "no error"},
      {"rows that would have no number",
       "ALTER TABLE Pass ADD 编号 COUNTER",
       {},
       "Cannot add the AutoNumber field '编号' to table 'Pass', which already holds rows; add it "
       "while the table is empty."},
      {"emptied", "DELETE FROM Pass", {}, "no error"},
      {"the first AutoNumber of an empty table",
       "ALTER TABLE Pass ADD 编号 COUNTER",
       {},
       "no error"},
      {"and then a second",
       "ALTER TABLE Pass ADD 序号 COUNTER",
       {},
       "Table 'Pass' already has an AutoNumber field, '编号'; a table can have only one."},
  });
}

TEST_F(Refusals, AStatementWritesAColumnOnce) {
  Check({
      {"an insert",
       "INSERT INTO data (姓名, 备注, 姓名) VALUES (?, ?, ?)",
       {"a", "b", "c"},
       "Duplicate output destination '姓名'."},
      {"a memo twice in an update",
       "UPDATE data SET 备注 = ?, 备注 = ?",
       {std::string(6000, 'y'), std::string(7000, 'z')},
       "Duplicate output destination '备注'."},
      {"names without regard to case",
       "UPDATE data SET QQ = ?, 姓名 = ?, qq = ?",
       {"1", "a", "2"},
       "Duplicate output destination 'QQ'."},
      {"two columns",
       "UPDATE data SET 备注 = ?, QQ = ?",
       {std::string(6000, 'y'), "1"},
       "no error"},
  });
}

TEST_F(Refusals, TextsThatAreNotUtf8AreRefusedNotReplaced) {
  const std::string insert = "INSERT INTO data (分类, 姓名) VALUES (?, ?)";
  Check({
      {"a stray byte",
       insert,
       {"QQ",
        "a\xFF"
        "b"},
       "The value of parameter 2 is not valid UTF-8 text (byte 0xFF at offset 1)."},
      {"a cut sequence at the end",
       insert,
       {"\xE4\xB8", "张三"},
       "The value of parameter 1 is not valid UTF-8 text (byte 0xE4 at offset 0)."},
      {"an overlong form",
       insert,
       {"QQ", "\xC0\xAF"},
       "The value of parameter 2 is not valid UTF-8 text (byte 0xC0 at offset 0)."},
      {"an encoded surrogate",
       "UPDATE data SET 备注 = ? WHERE 姓名 = ?",
       {"x", "\xED\xA0\x80"},
       "The value of parameter 2 is not valid UTF-8 text (byte 0xED at offset 0)."},
      {"a text in the statement",
       "INSERT INTO data (分类, 姓名) VALUES (?, 'ab\x80')",
       {"QQ"},
       "A text in the statement is not valid UTF-8 text (byte 0x80 at offset 2)."},
      {"a search pattern",
       "SELECT 姓名 FROM data WHERE 姓名 LIKE ?",
       {"%\xFE%"},
       "The value of parameter 1 is not valid UTF-8 text (byte 0xFE at offset 1)."},
      {"U+FFFD itself is a character like any other",
       insert,
       {"QQ", "\xEF\xBF\xBD张三"},
       "no error"},
      {"four-byte characters", insert, {"QQ", "\xF0\x9F\x98\x80"}, "no error"},
  });
}

const std::string kRelatedRequired =
    "You cannot add or change a record because a related record is required in table '";
const std::string kRelatedExist = "The record cannot be deleted or changed because table '";
std::string NotCascaded(const std::string& table, const std::string& relationship, bool deleting) {
  return kRelatedExist + table + "' includes related records, which relationship '" + relationship +
         "' would " + (deleting ? "delete" : "change") +
         " with it; this program does not carry such changes on to related records.";
}

// Northwind: Products refer to Categories (enforced), Orders to Customers
// (cascading key changes), OrderDetails to Orders (cascading deletes).
TEST_F(Refusals, EnforcedRelationshipsOfNorthwind) {
  if (!UseCopyOf("northwind-zh-CN.mdb")) GTEST_SKIP() << "shared Jet fixtures not found";
  Check({
      {"a category that products refer to",
       "DELETE FROM Categories WHERE CategoryID = 1",
       {},
       kRelatedExist + "Products' includes related records."},
      {"a product of a category that does not exist",
       "INSERT INTO Products (ProductName, CategoryID) VALUES (?, ?)",
       {"x", "99"},
       kRelatedRequired + "Categories'."},
      {"a product moved to a category that does not exist",
       "UPDATE Products SET CategoryID = ? WHERE ProductID = ?",
       {"99", "1"},
       kRelatedRequired + "Categories'."},
      {"an order whose details a delete would cascade to",
       "DELETE FROM Orders WHERE OrderID = ?",
       {"10248"},
       NotCascaded("OrderDetails", "订单订单明细", true)},
      {"a customer key that a change would cascade to orders",
       "UPDATE Customers SET CustomerID = ? WHERE CustomerID = ?",
       {"ZZZZZ", "ALFKI"},
       NotCascaded("Orders", "客户订单", false)},
      {"a table no relationship names", "DELETE FROM Shippers WHERE ShipperID = 3", {}, "no error"},
  });
}

// linq2db: Doctor and Patient rows refer to Person, both relationships
// cascading; the changes they allow go through.
TEST_F(Refusals, CascadingRelationshipsAllowWhatNeedsNoCascade) {
  if (!UseCopyOf("linq2db-TestData.mdb")) GTEST_SKIP() << "shared Jet fixtures not found";
  Check({
      {"a person a doctor row refers to",
       "DELETE FROM Person WHERE PersonID = 1",
       {},
       NotCascaded("Doctor", "PersonDoctor", true)},
      {"a doctor of no one",
       "INSERT INTO Doctor (PersonID, Taxonomy) VALUES (?, ?)",
       {"77", "x"},
       kRelatedRequired + "Person'."},
      {"moved to no one", "UPDATE Patient SET PersonID = ?", {"77"}, kRelatedRequired + "Person'."},
      {"a person no row refers to", "DELETE FROM Person WHERE PersonID = 3", {}, "no error"},
      {"a doctor of a person, the key given as text",
       "INSERT INTO Doctor (PersonID, Taxonomy) VALUES (?, ?)",
       {"4", "x"},
       "no error"},
      {"a person's other fields",
       "UPDATE Person SET FirstName = ? WHERE PersonID = ?",
       {"J", "4"},
       "no error"},
      {"the referring rows first", "DELETE FROM Doctor WHERE PersonID = 1", {}, "no error"},
      {"then the person they referred to", "DELETE FROM Person WHERE PersonID = 1", {}, "no error"},
  });

  TADOQuery query(connection_);
  query.SetSQL("SELECT * FROM Person WHERE PersonID = 2");
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  const std::string before = ReadWholeFile(path_);
  EXPECT_EQ(ErrorOf([&] { query.Delete(); }), NotCascaded("Patient", "PersonPatient", true))
      << "a row set's delete";
  connection_.Close();
  EXPECT_TRUE(ReadWholeFile(path_) == before);
}

// A table whose rows refer to rows of the same table: one statement may take
// a row and the rows that refer to it together.
TEST_F(Refusals, ATableThatRefersToItself) {
  {
    jet::Database db = jet::Database::Open(path_, "Qz7rTk2mWx9p", jet::Access::kReadWrite);
    db.CreateTable(
        {"node", {{"id", jet::ColumnType::Long}, {"parent", jet::ColumnType::Long}}, {}});
    db.Insert("MSysRelationships", {{"szRelationship", jet::Value(std::string("nodenode"))},
                                    {"grbit", jet::Value(std::int32_t{0})},
                                    {"ccolumn", jet::Value(std::int32_t{1})},
                                    {"icolumn", jet::Value(std::int32_t{0})},
                                    {"szObject", jet::Value(std::string("node"))},
                                    {"szColumn", jet::Value(std::string("parent"))},
                                    {"szReferencedObject", jet::Value(std::string("node"))},
                                    {"szReferencedColumn", jet::Value(std::string("id"))}});
  }
  Check({
      {"a root", "INSERT INTO node (id) VALUES (1)", {}, "no error"},
      {"its child", "INSERT INTO node (id, parent) VALUES (2, 1)", {}, "no error"},
      {"a child of no node",
       "INSERT INTO node (id, parent) VALUES (3, 9)",
       {},
       kRelatedRequired + "node'."},
      {"the root alone",
       "DELETE FROM node WHERE id = 1",
       {},
       kRelatedExist + "node' includes related records."},
      {"the root's key",
       "UPDATE node SET id = 5 WHERE id = 1",
       {},
       kRelatedExist + "node' includes related records."},
      {"every node together", "DELETE FROM node", {}, "no error"},
  });
}

}  // namespace
}  // namespace vorenta::storage
