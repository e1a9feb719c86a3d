#include "storage/ConnectionString.h"

#include <gtest/gtest.h>

#include "storage/Unit_DB.h"
#include "storage/jet/JetError.h"
#include "tests/core/unit_db/TestBooks.h"

namespace vorenta::storage {
namespace {

TEST(ConnectionString, TheBookStringIsBuiltInItsFixedOrder) {
  EXPECT_EQ(BookConnectionString("C:\\Program Files\\Vorenta\\", "Qz7rTk2mWx9p"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Program Files\\Vorenta\\_.udb;"
            "Persist Security Info=False;Jet OLEDB:Database Password=Qz7rTk2mWx9p");
}

TEST(ConnectionString, TheCompactionTemplateTakesPathAndPassword) {
  EXPECT_EQ(CompactConnectionString("C:\\temp\\~AC1F.tmp", "pw"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\temp\\~AC1F.tmp;"
            "Jet OLEDB:Database Password=pw;");
}

// Passwords (at most Jet's 20 characters) that a naive split on ';' or '=',
// a quote detector that skips blanks, or a trim of bare values would change.
const char* const kAwkwardPasswords[] = {
    "Qz7rTk2mWx9p",
    "",
    "a;b",
    "a=b",
    "\"quoted\"",
    "'single",
    " 'pw",
    "  \"pw",
    " spaced ",
    "pw ",
    " ",
    "\tpw\t",
    "'",
    "\"",
    "''",
    "{pw}",
    "}{;=",
    " \"a\"\"b\" ",
    "=;'\" {}",
    "密码 ;'x ",
};

TEST(ConnectionString, ReadsBackWhatTheBuildersWrite) {
  for (const char* folder : {"/books/", "C:\\书\\", " /x;y/", "'/q/"}) {
    for (const char* password : kAwkwardPasswords) {
      const ConnectionSettings s = ParseConnectionString(BookConnectionString(folder, password));
      EXPECT_EQ(s.provider, "Microsoft.Jet.OLEDB.4.0");
      EXPECT_EQ(s.dataSource, std::string(folder) + "_.udb");
      EXPECT_EQ(s.password, password) << "[" << password << "]";
      const ConnectionSettings c =
          ParseConnectionString(CompactConnectionString(std::string(folder) + "a.tmp", password));
      EXPECT_EQ(c.dataSource, std::string(folder) + "a.tmp");
      EXPECT_EQ(c.password, password) << "[" << password << "]";
    }
  }
}

// Through the data-access layer onto a real book: each password opens the
// book made with it, and the same password without its first character
// (a lost blank or quote) does not.
TEST(ConnectionString, EveryPasswordOpensTheBookMadeWithIt) {
  for (const char* password : kAwkwardPasswords) {
    testing::TempFolder folder;
    testing::MakeBook(folder, {.databasePassword = password});
    TADOConnection connection;
    TADOQuery query(connection, "ADOQuery_Pass");
    query.SetSQL("select 密码 from Pass");
    connection.SetConnectionString(BookConnectionString(folder.Path(), password));
    EXPECT_EQ(testing::ErrorOf([&] { query.Open(); }), "no error") << "[" << password << "]";
    if (query.Active()) {
      EXPECT_EQ(query.Fields(0).AsString(), "0123456789ABCDEF");
    }
    if (std::string(password).empty()) continue;
    connection.SetConnectionString(BookConnectionString(folder.Path(), password + 1));
    EXPECT_EQ(testing::ErrorOf([&] { query.Open(); }), "Not a valid password.")
        << "[" << password << "]";
  }
}

TEST(ConnectionString, KeysIgnoreCaseAndBlanksAndUnknownKeys) {
  const ConnectionSettings s = ParseConnectionString(
      " provider = microsoft.jet.oledb.4.0 ; DATA SOURCE=/a/b.mdb;Mode=Share Deny None;"
      "jet oledb:database password='x'';y'");
  EXPECT_EQ(s.dataSource, "/a/b.mdb");
  EXPECT_EQ(s.password, "x';y");
}

TEST(ConnectionString, RefusesAnotherProviderOrNoDataSource) {
  const char* bad[] = {
      "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/a.mdb",
      "Data Source=/a.mdb",  // ADO would take the ODBC provider
      "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=x",
  };
  for (const char* s : bad) EXPECT_THROW(ParseConnectionString(s), jet::JetError) << s;
  try {
    ParseConnectionString("Provider=SQLOLEDB;Data Source=/a.mdb");
  } catch (const jet::JetError& e) {
    EXPECT_NE(std::string(e.what()).find("'SQLOLEDB'"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vorenta::storage
