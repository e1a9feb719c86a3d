#include "storage/ConnectionString.h"

#include <gtest/gtest.h>

#include "storage/jet/JetError.h"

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

TEST(ConnectionString, ReadsBackWhatTheBuildersWrite) {
  struct Case {
    const char* folder;
    const char* password;
  };
  // Passwords that would break a naive split on ';' or '=' come back whole.
  const Case cases[] = {{"/books/", "Qz7rTk2mWx9p"}, {"C:\\书\\", "a;b"}, {"/x/", "a=b"},
                        {"/x/", "\"quoted\""},       {"/x/", "'single"},  {"/x/", ""},
                        {"/x/", " spaced "}};
  for (const Case& c : cases) {
    const ConnectionSettings s = ParseConnectionString(BookConnectionString(c.folder, c.password));
    EXPECT_EQ(s.provider, "Microsoft.Jet.OLEDB.4.0");
    EXPECT_EQ(s.dataSource, std::string(c.folder) + "_.udb");
    EXPECT_EQ(s.password, c.password) << c.password;
    EXPECT_EQ(ParseConnectionString(CompactConnectionString("/t/a.tmp", c.password)).password,
              c.password);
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
