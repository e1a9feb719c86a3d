#include "records/Csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/records/RecordTestSupport.h"

namespace vorenta::records {
namespace {

const std::string kHeader = "编号,分类,姓名,QQ,手机,电话,传真,地址,邮箱,主页,备注\r\n";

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

// The test for what needs quotes looks at several bytes at once: each one
// is found wherever it stands in a field of any length, and bytes near them
// in value are not taken for them.
TEST(Csv, ACharacterThatNeedsQuotesIsFoundAtEveryPlace) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char special : {',', '"', '\r', '\n'}) {
        std::string text(length, 'a');
        text[at] = special;
        const std::string inner = text.substr(0, at) +
                                  (special == '"' ? "\"\"" : std::string(1, special)) +
                                  text.substr(at + 1);
        const std::string field = (at == 0 && special == '\r' ? "\"'" : "\"") + inner + "\"";
        EXPECT_EQ(FormatCsvRow(With(Named("c", "n"), Column::BeiZhu, text)),
                  ",c,n,,,,,,,," + field + "\r\n")
            << length << " " << at << " " << int{special};
      }
      for (const char near : {' ', '!', '#', '+', '-', '.', '\t', '\x01', '\x7F', '\xAC'}) {
        std::string text(length, 'a');
        text[at] = near;
        const std::string guard =
            at == 0 && (near == '+' || near == '-' || near == '\t') ? "'" : "";
        EXPECT_EQ(FormatCsvRow(With(Named("c", "n"), Column::BeiZhu, text)),
                  ",c,n,,,,,,,," + guard + text + "\r\n")
            << length << " " << at << " " << int{near};
      }
    }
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
       "地址, 邮箱, 主页, 备注; or Google Contacts' or Outlook's export)"},
      {"分类,姓名,分类\r\n", "line 1: the column '分类' is named twice"},
      {"分类,备注\r\n", "line 1: the header has no column '姓名'"},
      {"分类,姓名\r\na,b\r\na,b,c\r\n", "line 3: 3 fields where the header has 2"},
      {"分类,姓名\r\n\"a\r\nb\",c\r\nd\r\n", "line 4: 1 fields where the header has 2"},
      {"分类,姓名\r\na,\"b\r\n\r\n",
       "line 2: the quoted field that begins here has no closing quote"},
      {"分类,姓名\r\na,b\"c\r\n", "line 2: a quote inside a field that is not quoted"},
      {"分类,姓名\r\na,\"b\"c\r\n", "line 2: a quoted field goes on after its closing quote"},
      {"分类,姓名\r\na,b\r\n\xB7\xD6,c\r\n",
       "line 3: the text is not UTF-8 (save the file as UTF-8, or give --encoding gb18030)"},
  };
  for (const Case& c : cases) ExpectRefused(ParseCsv, c.text, c.message);
  // What a spreadsheet saves as "Unicode text", for both readers.
  const std::string utf16("\xFF\xFE\x06\x52\x7B\x7C\r\0\n\0", 10);
  const std::string refusal =
      "line 1: the file is UTF-16 text, which is not read (save it as UTF-8)";
  ExpectRefused(ParseCsv, utf16, refusal);
  ExpectRefused(ParseVCards, "\xFE\xFF\0B\0E", refusal);
}

// Other programs' layouts, as each writes them, onto the book's columns.
TEST(Csv, ReadsTheLayoutsOfOtherPrograms) {
  struct Case {
    const char* what;
    std::string text;
    CsvLayout layout;
    std::vector<ContactRecord> want;
  };
  ContactRecord google = Named("朋友, 同学", "张三");
  google[Column::YouXiang] = "zs@example.cn, zhang@work.cn";
  google[Column::ShouJi] = "139 0000 0000";
  google[Column::DianHua] = "010-1234";
  google[Column::ChuanZhen] = "010-5678";
  google[Column::DiZhi] = "北京市海淀区";
  google[Column::BeiZhu] = "老同学\r\n地址: 上海市";
  google[Column::WangZhi] = "http://zs.cn";
  google[Column::QQ] = "10001";
  ContactRecord outlook = Named("Friends, 客户", "John Q Smith");
  outlook[Column::ShouJi] = "+1 555 0100";
  outlook[Column::DianHua] = "+1 555 0102, +1 555 0101";  // home, then business
  outlook[Column::ChuanZhen] = "+1 555 0103";
  outlook[Column::YouXiang] = "john@example.com";
  outlook[Column::WangZhi] = "http://john.example.com";
  outlook[Column::DiZhi] = "1 Main St, Springfield, IL, 62701, USA";
  outlook[Column::BeiZhu] = "met at \"the fair\"\r\n地址: 9 Work Rd, Springfield";
  const Case cases[] = {
      {"Google Contacts",
       "Name,Given Name,Family Name,Nickname,Group Membership,E-mail 1 - Type,E-mail 1 - Value,"
       "E-mail 2 - Type,E-mail 2 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,"
       "Phone 2 - Value,Address 1 - Type,Address 1 - Formatted,Address 2 - Type,"
       "Address 2 - Formatted,Website 1 - Type,Website 1 - Value,IM 1 - Service,IM 1 - Value,"
       "Notes\r\n"
       ",三,张,小张,* myContacts ::: 朋友 ::: 同学 ::: * starred,* Home,zs@example.cn ::: "
       "zhang@work.cn,,,Mobile,139 0000 0000,Work Fax,010-5678 ::: ,Home,北京市海淀区,Work,"
       "上海市,Home Page,http://zs.cn,QQ,10001,老同学\r\n"
       "Li Si,,,,* myContacts,,,,,Home,010-1234,,,,,,,,,,,\r\n",
       CsvLayout::kGoogle,
       {With(google, Column::DianHua, ""),
        With(With(Named("", "Li Si"), Column::DianHua, "010-1234"), Column::FenLei, "")}},
      {"Outlook",
       "Title,First Name,Middle Name,Last Name,Company,Business Street,Business City,"
       "Home Street,Home City,Home State,Home Postal Code,Home Country/Region,Business Fax,"
       "Business Phone,Home Phone,Mobile Phone,Categories,E-mail Address,E-mail Display Name,"
       "Notes,Web Page\r\n"
       "Mr.,John,Q,Smith,Acme,9 Work Rd,Springfield,1 Main St,Springfield,IL,62701,USA,"
       "+1 555 0103,+1 555 0101,+1 555 0102,+1 555 0100,Friends;客户,john@example.com,"
       "John Smith (john@example.com),\"met at \"\"the fair\"\"\",http://john.example.com\r\n"
       ",,,,Acme Ltd,,,,,,,,,,,,,,,,\r\n",
       CsvLayout::kOutlook,
       {outlook, Named("", "Acme Ltd")}},
      {"a semicolon-separated file of our own columns",
       "分类;姓名;地址\r\n朋友;王五;\"北京; 海淀\"\r\n",
       CsvLayout::kOwn,
       {With(Named("朋友", "王五"), Column::DiZhi, "北京; 海淀")}},
      {"a semicolon-separated Outlook file",
       "First Name;Last Name;E-mail Address\r\n三;张;a@b.c\r\n",
       CsvLayout::kOutlook,
       {With(Named("", "张三"), Column::YouXiang, "a@b.c")}},
  };
  for (const Case& c : cases) {
    text::TextByteSource source(c.text);
    CsvReader reader(source, CsvEncoding::kUtf8);
    std::vector<ContactRecord> got;
    while (auto parsed = reader.Next()) {
      EXPECT_EQ(parsed->problem, "") << c.what;
      got.push_back(parsed->record);
    }
    EXPECT_EQ(reader.Layout(), c.layout) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(Csv, ReadsGb18030) {
  // "分类,姓名" and "朋友,张三" as a spreadsheet on a Chinese system saves them.
  const std::string text =
      "\xB7\xD6\xC0\xE0,\xD0\xD5\xC3\xFB\r\n\xC5\xF3\xD3\xD1,\xD5\xC5\xC8\xFD\r\n";
  const std::vector<ParsedRecord> records = ReadAll<CsvReader>(text, CsvEncoding::kGb18030);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].record, Named("朋友", "张三"));
}

// A byte that GB18030 cannot read refuses the file at its line, instead of
// being stored as U+FFFD beside text read in the wrong encoding: a UTF-8
// file with one Latin-1 byte in it would otherwise come in garbled whole.
// U+FFFD spelled out in GB18030 is read as it stands.
TEST(Csv, RefusesALineThatIsNotGb18030) {
  const std::string googleHeader = "Name,Notes,Group Membership\r\n";  // Google's layout
  const auto read = [](const std::string& text) {
    return ReadStrictly<CsvReader>(text, CsvEncoding::kGb18030);
  };
  const std::string refusal = "line 3: the text is not GB18030 (save the file as UTF-8)";
  ExpectRefused(read, googleHeader + "张三,北京,g\r\nJos\xE9\r\n", refusal);
  ExpectRefused(read, googleHeader + "x,y,g\r\n\x80,y,g\r\n", refusal);
  ExpectRefused(read, googleHeader + "x,y,g\r\n\x84\x31\xA4\x37\xFF,y,g\r\n", refusal);
  const std::vector<ParsedRecord> spelled = read(googleHeader + "\x84\x31\xA4\x37,\xD5\xC5,g\r\n");
  ASSERT_EQ(spelled.size(), 1u);
  EXPECT_EQ(spelled[0].record[Column::XingMing], "\uFFFD");
  EXPECT_EQ(spelled[0].record[Column::BeiZhu], "张");
}

// A row that cannot be read is reported with its line; the rows after it
// are read on.
TEST(Csv, ARowThatCannotBeReadDoesNotStopTheOthers) {
  const std::string text = "分类,姓名\r\na,b\r\na,b,c\r\nd,e\"f\r\ng,h\r\n";
  const auto got = LinesAndNames(ReadAll<CsvReader>(text, CsvEncoding::kUtf8));
  const std::vector<std::pair<std::size_t, std::string>> want = {
      {2, "b"},
      {3, "3 fields where the header has 2"},
      {4, "a quote inside a field that is not quoted"},
      {5, "h"},
  };
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace vorenta::records
