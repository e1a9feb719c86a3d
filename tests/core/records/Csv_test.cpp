#include "records/Csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/records/RecordTestSupport.h"

namespace vorenta::records {
namespace {

const std::string kHeader = "编号,分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注\r\n";

ContactRecord Named(std::string category, std::string name) {
  ContactRecord r;
  r[Column::FenLei] = std::move(category);
  r[Column::XingMing] = std::move(name);
  return r;
}

TEST(Csv, HeaderAndQuoting) {
  EXPECT_EQ(FormatCsvHeader(), kHeader);
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {"plain 中文", "plain 中文"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"", ""},
      // What a spreadsheet would run as a formula gets an apostrophe.
      {"=1+2", "'=1+2"},
      {"+86 139", "'+86 139"},
      {"-5", "'-5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"'quoted", "''quoted"},
      {"=a,b", "\"'=a,b\""},
      {"1=1", "1=1"},
  };
  for (const Case& c : cases) {
    ContactRecord r = Named("c", "n");
    r[Column::BeiZhu] = c.text;
    EXPECT_EQ(FormatCsvRow(r), ",c,n,,,,,,,," + c.field + "\r\n") << c.text;
    const std::vector<ParsedRecord> back = ParseCsv(kHeader + FormatCsvRow(r));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].record, r) << c.text;
  }
}

TEST(Csv, ReadsColumnsByNameWithLineNumbers) {
  const std::string text =
      "\xEF\xBB\xBF"
      "姓名,备注,分类,编号\n"
      "张三,\"第一行\r\n第二行\",朋友,99\n"
      "\n"
      "李四,,同事,\r\n"
      "\"王,五\",备注,\"\"\"q\"\"\",1";  // no line break at the end
  const std::vector<ParsedRecord> records = ParseCsv(text);
  ASSERT_EQ(records.size(), 3u);
  ContactRecord first = Named("朋友", "张三");
  first[Column::BeiZhu] = "第一行\r\n第二行";
  EXPECT_EQ(records[0].record, first);  // 编号 passed over
  EXPECT_EQ(records[0].line, 2u);
  EXPECT_EQ(records[1].record, Named("同事", "李四"));
  EXPECT_EQ(records[1].line, 5u);
  ContactRecord third = Named("\"q\"", "王,五");
  third[Column::BeiZhu] = "备注";
  EXPECT_EQ(records[2].record, third);
  EXPECT_EQ(records[2].line, 6u);
}

TEST(Csv, RefusesWhatItCannotReadWithTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "line 1: the file has no header line"},
      {"分类,姓名,生日\r\n",
       "line 1: unknown column '生日' (the columns are 编号, 分类, 姓名, QQ, 手机, 电话, 传真, "
       "地址, 邮箱, 主页, 备注)"},
      {"分类,姓名,分类\r\n", "line 1: the column '分类' is named twice"},
      {"分类,备注\r\n", "line 1: the header has no column '姓名'"},
      {"分类,姓名\r\na,b\r\na,b,c\r\n", "line 3: 3 fields where the header has 2"},
      {"分类,姓名\r\n\"a\r\nb\",c\r\nd\r\n", "line 4: 1 fields where the header has 2"},
      {"分类,姓名\r\na,\"b\r\n\r\n",
       "line 2: the quoted field that begins here has no closing quote"},
      {"分类,姓名\r\na,b\"c\r\n", "line 2: a quote inside a field that is not quoted"},
      {"分类,姓名\r\na,\"b\"c\r\n", "line 2: a quoted field goes on after its closing quote"},
      {"分类,姓名\r\na,b\r\n\xB7\xD6,c\r\n",
       "line 3: the text is not UTF-8 (save the file as UTF-8)"},
  };
  for (const Case& c : cases) ExpectRefused(ParseCsv, c.text, c.message);
}

}  // namespace
}  // namespace vorenta::records
