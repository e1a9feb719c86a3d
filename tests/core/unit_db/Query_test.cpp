// The query objects over real books: the shared fixtures, opened through a
// temporary copy, natively and under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/ConnectionString.h"
#include "storage/Unit_DB.h"
#include "storage/jet/JetError.h"
#include "tests/core/unit_db/TestBooks.h"

namespace vorenta::storage {
namespace {

using testing::CopyFixture;
using testing::ErrorOf;
using testing::TempFolder;

// The texts of column `field` of every row, walking the query with Next.
std::vector<std::string> Column(TADOQuery& q, int field) {
  std::vector<std::string> texts;
  q.First();
  for (int i = 0; i < q.RecordCount(); ++i, q.Next()) texts.push_back(q.Fields(field).AsString());
  return texts;
}

class NorthwindQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = CopyFixture(folder_, "northwind-zh-CN.mdb", "_.udb");
    VORENTA_SKIP_WITHOUT_FIXTURES(path_);
    connection_.SetConnectionString(CompactConnectionString(*path_, ""));
  }
  void Select(const std::string& sql) {
    query_.SetSQL(sql);
    query_.Open();
  }

  TempFolder folder_;
  std::optional<std::string> path_;
  TADOConnection connection_;
  TADOQuery query_{connection_, "ADOQuery1"};
};

TEST_F(NorthwindQuery, NamedColumnsComeInTheOrderNamedAsText) {
  Select("Select Phone,CompanyName,ShipperID from Shippers");
  ASSERT_EQ(query_.FieldCount(), 3);
  EXPECT_EQ(query_.Fields(0).FieldName(), "Phone");
  EXPECT_EQ(query_.RecordCount(), 3);
  EXPECT_EQ(query_.RecNo(), 1);
  EXPECT_EQ(Column(query_, 1), (std::vector<std::string>{"急速快递", "统一包裹", "联邦货运"}));
  EXPECT_EQ(Column(query_, 2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(query_.FieldByName("phone").AsString(), "(010) 65559931");
}

TEST_F(NorthwindQuery, LikeAndEqualWithBoundParameters) {
  struct Case {
    const char* sql;
    std::function<void(TParameters&)> bind;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"select CategoryName from Categories where Description like ?",
       [](TParameters& p) { p[0].SetText("%咖啡%"); },
       {"饮料"}},
      {"select CategoryName from Categories where CategoryName like ?",
       [](TParameters& p) { p[0].SetText("%/%"); },
       {"谷类/麦片", "肉/家禽"}},
      {"select CategoryName from Categories where CategoryName like ?",
       [](TParameters& p) { p[0].SetText("%[调点]%"); },
       {"调味品", "点心"}},
      {"select CategoryName from Categories where CategoryName like ?",
       [](TParameters& p) { p[0].SetText("%_%"); },
       {"饮料", "调味品", "点心", "日用品", "谷类/麦片", "肉/家禽", "特制品", "海鲜"}},
      {"select CategoryName from Categories where CategoryID = ?",
       [](TParameters& p) { p[0].SetInteger(3); },
       {"点心"}},
      {"select CategoryName from Categories where CategoryID = ?",
       [](TParameters& p) { p[0].SetText(" 4 "); },
       {"日用品"}},                                                    // Jet reads a numeric text
      {"select CategoryName from Categories where CategoryID like ?",  // numbers match as text
       [](TParameters& p) { p[0].SetText("%8%"); },
       {"海鲜"}},
      {"select CategoryName from categories where categoryname = ?",
       [](TParameters& p) { p[0].SetText("海鲜"); },
       {"海鲜"}},
      {"select CategoryName from Categories where PictureFile = ?",
       [](TParameters& p) { p[0].SetNull(); },
       {}},  // null matches nothing
  };
  for (const Case& c : cases) {
    query_.SetSQL(c.sql);
    c.bind(query_.Parameters());
    query_.Open();
    EXPECT_EQ(Column(query_, 0), c.names) << c.sql;
  }
}

TEST_F(NorthwindQuery, StatementFaultsReadLikeJet) {
  struct Case {
    const char* sql;
    const char* message;
  };
  const Case cases[] = {
      {"select a from NoSuchTable",
       "The Microsoft Jet database engine cannot find the input table or query 'NoSuchTable'. "
       "Make sure it exists and that its name is spelled correctly."},
      {"select Nope from Shippers",
       "The statement contains the following unknown field name: 'Nope'. Make sure you have "
       "typed the name correctly, and try the operation again."},
      {"select CompanyName from Shippers where ShipperID = ?",
       "No value given for one or more required parameters."},
      {"update Shippers set Phone = ?", "ADOQuery1: CommandText does not return a result set"},
  };
  for (const Case& c : cases) {
    query_.SetSQL(c.sql);
    EXPECT_EQ(ErrorOf([&] { query_.Open(); }), c.message) << c.sql;
    EXPECT_FALSE(query_.Active()) << c.sql;  // a failed open leaves the query closed
  }
  query_.SetSQL("select CompanyName from Shippers where ShipperID = ?");
  query_.Parameters()[0].SetText("abc");
  EXPECT_EQ(ErrorOf([&] { query_.Open(); }), "Data type mismatch in criteria expression.");
}

TEST_F(NorthwindQuery, MovesStopAtTheEnds) {
  Select("select ShipperID from Shippers");
  EXPECT_EQ(query_.RecNo(), 1);
  query_.Prior();
  EXPECT_EQ(query_.RecNo(), 1);
  EXPECT_TRUE(query_.Bof());
  query_.Next();
  query_.Next();
  EXPECT_EQ(query_.RecNo(), 3);
  EXPECT_FALSE(query_.Eof());
  query_.Next();
  EXPECT_EQ(query_.RecNo(), 3);
  EXPECT_TRUE(query_.Eof());
  query_.First();
  EXPECT_EQ(query_.MoveBy(5 - 1), 2);  // past the last row stops there
  EXPECT_EQ(query_.RecNo(), 3);
  EXPECT_EQ(query_.MoveBy(-10), -2);
  EXPECT_EQ(query_.RecNo(), 1);
  query_.Last();
  EXPECT_EQ(query_.RecNo(), 3);
  EXPECT_EQ(query_.Fields(0).AsString(), "3");
}

TEST_F(NorthwindQuery, AnyRowsFieldsAreReadWithoutMovingTheCurrentRow) {
  Select("select ShipperID,CompanyName from Shippers");
  query_.Next();
  std::vector<std::string> read;
  for (int row = 2; row >= 0; --row) read.push_back(query_.FieldOfRow(row, 1).AsString());
  EXPECT_EQ(read, (std::vector<std::string>{"联邦货运", "统一包裹", "急速快递"}));
  EXPECT_EQ(query_.FieldOfRow(0, 0).FieldName(), "ShipperID");
  EXPECT_EQ(query_.RecNo(), 2);
  EXPECT_EQ(query_.Fields(1).AsString(), query_.FieldOfRow(1, 1).AsString());
  EXPECT_EQ(ErrorOf([&] { query_.FieldOfRow(3, 0); }), "ADOQuery1: Row 3 out of range");
  EXPECT_EQ(ErrorOf([&] { query_.FieldOfRow(-1, 0); }), "ADOQuery1: Row -1 out of range");
  EXPECT_EQ(ErrorOf([&] { query_.FieldOfRow(0, 2); }), "ADOQuery1: Field index 2 out of range");
  query_.Close();
  EXPECT_EQ(ErrorOf([&] { query_.FieldOfRow(0, 0); }),
            "ADOQuery1: Cannot perform this operation on a closed dataset");
}

TEST_F(NorthwindQuery, AnEmptyResultHasRecordNumberMinusOne) {
  query_.SetSQL("select CompanyName from Shippers where CompanyName like ?");
  query_.Parameters()[0].SetText("%没有这家%");
  query_.Open();
  EXPECT_EQ(query_.RecordCount(), 0);
  EXPECT_EQ(query_.RecNo(), -1);
  for (auto move : {&TADOQuery::First, &TADOQuery::Next, &TADOQuery::Prior, &TADOQuery::Last}) {
    (query_.*move)();
    EXPECT_EQ(query_.RecNo(), -1);
  }
  EXPECT_EQ(query_.MoveBy(3), 0);
  EXPECT_EQ(query_.Fields(0).AsString(), "");  // the blank row shows empty fields
  EXPECT_EQ(ErrorOf([&] { query_.Delete(); }),
            "ADOQuery1: Cannot perform this operation on an empty dataset");
}

TEST_F(NorthwindQuery, AClosedQueryRaisesTheClosedDataSetError) {
  const std::string closed = "ADOQuery1: Cannot perform this operation on a closed dataset";
  EXPECT_EQ(ErrorOf([&] { query_.Next(); }), closed);  // never opened
  Select("select ShipperID from Shippers");
  query_.SetSQL("select ShipperID from Shippers");  // a new statement closes the query
  EXPECT_FALSE(query_.Active());
  const std::vector<std::function<void()>> uses = {
      [&] { query_.First(); }, [&] { query_.Prior(); },   [&] { query_.Next(); },
      [&] { query_.Last(); },  [&] { query_.MoveBy(1); }, [&] { query_.RecordCount(); },
      [&] { query_.RecNo(); }, [&] { query_.Fields(0); }, [&] { query_.Delete(); },
  };
  for (const auto& use : uses) EXPECT_EQ(ErrorOf(use), closed);
  query_.Open();
  EXPECT_EQ(query_.RecordCount(), 3);
}

TEST_F(NorthwindQuery, TheConnectionOpensOnFirstUseAndAgainAfterClose) {
  TDataSource source(query_);
  std::vector<DataEvent> events;
  source.onDataChange = [&](DataEvent e) { events.push_back(e); };
  EXPECT_FALSE(connection_.Connected());
  Select("select ShipperID from Shippers");
  EXPECT_TRUE(connection_.Connected());
  connection_.Close();
  EXPECT_FALSE(connection_.Connected());
  EXPECT_FALSE(query_.Active());  // its rows belonged to the closed connection
  EXPECT_EQ(events, (std::vector<DataEvent>{DataEvent::Opened, DataEvent::Closed}));
  Select("select ShipperID from Shippers");
  EXPECT_TRUE(connection_.Connected());
  EXPECT_EQ(query_.RecordCount(), 3);
}

TEST_F(NorthwindQuery, TheDataSourceHearsWhatTheQueryDoes) {
  TDataSource source(query_);
  std::vector<DataEvent> events;
  source.onDataChange = [&](DataEvent e) { events.push_back(e); };
  Select("select ShipperID from Shippers");
  query_.Next();
  query_.Close();
  EXPECT_EQ(events,
            (std::vector<DataEvent>{DataEvent::Opened, DataEvent::Moved, DataEvent::Closed}));
}

TEST(Connection, TheDatabasePasswordIsCheckedOnFirstUse) {
  TempFolder folder;
  const auto path = CopyFixture(folder, "mdbreader-V2000_with-password.mdb", "_.udb");
  VORENTA_SKIP_WITHOUT_FIXTURES(path);
  TADOConnection connection;
  TADOQuery query(connection, "ADOQuery_Pass");
  query.SetSQL("Select Data from Table1");

  connection.SetConnectionString(BookConnectionString(folder.Path(), "wrong"));
  EXPECT_EQ(ErrorOf([&] { query.Open(); }), "Not a valid password.");
  EXPECT_FALSE(connection.Connected());

  connection.SetConnectionString(BookConnectionString(folder.Path(), "password"));
  query.Open();
  EXPECT_EQ(Column(query, 0), (std::vector<std::string>{"One", "Two", "Three"}));
}

TEST(Connection, AnotherProviderIsRefusedClearly) {
  TADOConnection connection;
  connection.SetConnectionString("Provider=SQLOLEDB;Data Source=server");
  EXPECT_NE(ErrorOf([&] { connection.Open(); }).find("Provider cannot be found"),
            std::string::npos);
}

}  // namespace
}  // namespace vorenta::storage
