#include "records/VCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/core/records/RecordTestSupport.h"

namespace vorenta::records {
namespace {

std::vector<std::string> PhysicalLines(const std::string& card) {
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < card.size();) {
    const std::size_t end = card.find("\r\n", pos);
    lines.push_back(card.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The physical lines of the NOTE property of a card with `note`.
std::vector<std::string> NoteLines(const std::string& note) {
  ContactRecord r = Named("c", "n");
  r[Column::BeiZhu] = note;
  std::vector<std::string> out;
  bool inNote = false;
  for (const std::string& l : PhysicalLines(FormatVCard(r))) {
    if (l.starts_with("NOTE:"))
      inNote = true;
    else if (!l.starts_with(" "))
      inNote = false;
    if (inNote) out.push_back(l);
  }
  return out;
}

TEST(VCard, FoldsAtSeventyFiveOctetsNeverInsideACharacterOrAnEscape) {
  struct Case {
    const char* what;
    std::string note;
    std::vector<std::string> lines;
  };
  const std::string seventy(70, 'a');  // "NOTE:" + 70 = 75 octets
  const Case cases[] = {
      {"75 octets stay on one line", seventy, {"NOTE:" + seventy}},
      {"76 fold, the rest after one space", seventy + "b", {"NOTE:" + seventy, " b"}},
      // 69 + a three-octet character would make 77: it moves whole.
      {"a Chinese character is not split",
       std::string(69, 'a') + "中",
       {"NOTE:" + std::string(69, 'a'), " 中"}},
      {"a four-octet character is not split",
       std::string(68, 'a') + "😀",
       {"NOTE:" + std::string(68, 'a'), " 😀"}},
      {"an escape pair is not split",
       std::string(69, 'a') + ",",
       {"NOTE:" + std::string(69, 'a'), " \\,"}},
      // A continuation line holds the space and 74 octets.
      {"continuation lines are 75 octets too",
       std::string(70 + 74 + 1, 'a'),
       {"NOTE:" + seventy, " " + std::string(74, 'a'), " a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(NoteLines(c.note), c.lines) << c.what;
}

// The test for what needs an escape looks at several bytes at once: each
// one is found wherever it stands in a value of any length, and bytes near
// them in value are not taken for them.
TEST(VCard, ACharacterThatNeedsAnEscapeIsFoundAtEveryPlace) {
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& [special, escape] :
           {std::pair{',', "\\,"}, {';', "\\;"}, {'\\', "\\\\"}, {'\r', "\\n"}, {'\n', "\\n"}}) {
        std::string text(length, 'a');
        text[at] = special;
        EXPECT_EQ(NoteLines(text), std::vector<std::string>{"NOTE:" + text.substr(0, at) + escape +
                                                            text.substr(at + 1)})
            << length << " " << at << " " << int{special};
      }
      for (const char near : {' ', '+', '-', '.', ':', '[', ']', '\t', '\x7F', '\xAC', '\xBB'}) {
        std::string text(length, 'a');
        text[at] = near;
        EXPECT_EQ(NoteLines(text), std::vector<std::string>{"NOTE:" + text})
            << length << " " << at << " " << int{near};
      }
    }
  }
}

TEST(VCard, LongChineseTextFoldsIntoLinesOfAtMostSeventyFiveOctets) {
  std::string chinese;
  for (int i = 0; i < 1000; ++i) chinese += "备";
  for (const std::string& l : NoteLines(chinese)) {
    EXPECT_LE(l.size(), 75u);
    // Each line holds whole characters: after the prefix, a multiple of 3 octets.
    EXPECT_EQ((l.size() - (l.starts_with("NOTE:") ? 5 : 1)) % 3, 0u) << l;
  }
}

TEST(VCard, WritesEachFieldAsItsPropertyAndLeavesEmptyOnesOut) {
  ContactRecord r = Named("朋友,同学", "张三");
  r[Column::BianHao] = "7";
  r[Column::QQ] = "10001";
  r[Column::ShouJi] = "13800138000";
  r[Column::DianHua] = "010-1";
  r[Column::ChuanZhen] = "010-2";
  r[Column::DiZhi] = "北京;海淀";
  r[Column::YouXiang] = "a@b.cn";
  r[Column::WangZhi] = "http://a.cn/x,y";
  r[Column::BeiZhu] = "一\r\n二\n三\\";
  EXPECT_EQ(FormatVCard(r),
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:张三\r\nN:张三;;;;\r\nCATEGORIES:朋友\\,同学\r\n"
            "IMPP;X-SERVICE-TYPE=QQ:x-apple:10001\r\nX-QQ:10001\r\nTEL;TYPE=cell:13800138000\r\n"
            "TEL;TYPE=voice:010-1\r\nTEL;TYPE=fax:010-2\r\nADR:;;北京\\;海淀;;;;\r\n"
            "EMAIL:a@b.cn\r\nURL:http://a.cn/x\\,y\r\nNOTE:一\\n二\\n三\\\\\r\nX-VORENTA-ID:7\r\n"
            "END:VCARD\r\n");
  EXPECT_EQ(FormatVCard(Named("c", "n")),
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:n\r\nN:n;;;;\r\nCATEGORIES:c\r\nEND:VCARD\r\n");
}

TEST(VCard, ReadsBackWhatItWrites) {
  ContactRecord r = Named("银行,帐号;", "O\"Brien \\n");
  r[Column::QQ] = "1:2";
  r[Column::ShouJi] = "+86 1";
  r[Column::DiZhi] = std::string(200, 'a') + "中文地址";
  r[Column::WangZhi] = "http://x/a,b;c";
  r[Column::BeiZhu] = "第一行\r\n\r\n第三行, 有逗号";
  std::string text = FormatVCard(r) + FormatVCard(Named("c", "第二张"));
  r[Column::BianHao] = "12";  // never read back
  const std::vector<ParsedRecord> cards = ParseVCards(text);
  ASSERT_EQ(cards.size(), 2u);
  r[Column::BianHao] = "";
  EXPECT_EQ(cards[0].record, r);
  EXPECT_EQ(cards[0].line, 1u);
  EXPECT_EQ(cards[1].record, Named("c", "第二张"));
  EXPECT_EQ(cards[1].line, 1u + PhysicalLines(FormatVCard(r)).size());
}

// A reader takes "tel:" as a tel URI's scheme, so a number typed with it
// would lose it on the way back unless it is written as a URI itself.
TEST(VCard, APhoneThatStartsWithTelKeepsIt) {
  ContactRecord r = Named("c", "n");
  r[Column::ShouJi] = "tel:123";
  r[Column::DianHua] = "TEL:5";
  r[Column::ChuanZhen] = "tel:tel:9";
  const std::string card = FormatVCard(r);
  EXPECT_NE(card.find("\r\nTEL;VALUE=uri;TYPE=cell:tel:tel:123\r\n"), std::string::npos) << card;
  const std::vector<ParsedRecord> cards = ParseVCards(card);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].record, r);
}

TEST(VCard, ReadsCardsOfOtherAddressBooks) {
  const std::string text =
      "\xEF\xBB\xBF"
      "begin:vcard\nVERSION:3.0\n"
      "item1.FN;CHARSET=UTF-8:王\n\t五\n"  // a group, a charset, a fold with a tab
      "CATEGORIES:朋友\n"
      "TEL;TYPE=CELL,VOICE:139\n"
      "TEL;type=\"work,fax\":020\n"
      "TEL;VALUE=uri:tel:+86-10-1\n"
      "TEL;HOME:010-2\n"  // vCard 2.1's bare type
      "item2.IMPP;X-SERVICE-TYPE=QQ:x-apple:888\n"
      "X-QQ:888\n"
      "IMPP;TYPE=QQ:999\n"
      "IMPP:xmpp:someone@example.com\n"
      "EMAIL;TYPE=INTERNET:a@x.cn\nEMAIL:b@x.cn\n"
      "ADR;TYPE=HOME:;;街道;城市;;100000;中国\n"
      "NOTE:一\nNOTE:二\\N三\n"
      "X-VORENTA-ID:5\nORG:公司\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\n"
      "end:VCARD\n";
  const std::vector<ParsedRecord> cards = ParseVCards(text);
  ASSERT_EQ(cards.size(), 1u);
  ContactRecord want = Named("朋友", "王五");
  want[Column::ShouJi] = "139";
  want[Column::ChuanZhen] = "020";
  want[Column::DianHua] = "+86-10-1, 010-2";
  want[Column::QQ] = "888, 999";
  want[Column::YouXiang] = "a@x.cn, b@x.cn";
  want[Column::DiZhi] = "街道, 城市, 100000, 中国";
  want[Column::BeiZhu] = "一\r\n二\r\n三";
  EXPECT_EQ(cards[0].record, want);
}

TEST(VCard, ReadsTheQuotedPrintableCardsThatPhonesWrite) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89;;;\r\n"
      "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=E4=B8=89\r\n"
      "TEL;CELL;PREF:13800138000\r\n"
      // A soft line break ("=" at the end) and an encoded LF inside the note.
      "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=E7=AC=AC=E4=B8=80=0A=E7=AC=AC=\r\n"
      "=E4=BA=8C 1+1=3D2\r\n"
      "X-CUSTOM;CHARSET=GBK;QUOTED-PRINTABLE:=C5=F3=D3=D1\r\n"
      "CATEGORIES;CHARSET=GBK;QUOTED-PRINTABLE:=C5=F3=D3=D1\r\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQ\r\n"
      "END:VCARD\r\n";
  const std::vector<ParsedRecord> cards = ParseVCards(text);
  ASSERT_EQ(cards.size(), 1u);
  ContactRecord want = Named("朋友", "张三");
  want[Column::ShouJi] = "13800138000";
  want[Column::BeiZhu] = "第一\r\n第二 1+1=2";
  EXPECT_EQ(cards[0].record, want);
}

TEST(VCard, RefusesWhatItCannotReadWithTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string begin = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
  const Case cases[] = {
      {begin + "FN:x\r\nno colon here\r\nEND:VCARD\r\n",
       "line 4: not a vCard line (NAME:VALUE expected)"},
      {"FN:x\r\n", "line 1: a line outside a card (BEGIN:VCARD expected)"},
      {begin + "FN:x\r\n", "line 1: the card that begins here has no END:VCARD"},
      {begin + begin + "END:VCARD\r\n", "line 3: a card begins inside the card of line 1"},
      {begin + "NOTE;ENCODING=BASE64:5LiA\r\nEND:VCARD\r\n",
       "line 3: NOTE is in the encoding BASE64, which is not read"},
      {begin + "FN;CHARSET=BIG5:x\r\nEND:VCARD\r\n",
       "line 3: FN is in the character set BIG5, which is not read; save the cards as UTF-8"},
      // UTF-8 (张) and a Latin-1 byte under labels they are not.
      {begin + "FN;CHARSET=GBK;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0\r\nEND:VCARD\r\n",
       "line 3: FN is not GBK text; save the cards as UTF-8"},
      {begin + "NOTE;CHARSET=GB18030;ENCODING=QUOTED-PRINTABLE:caf=E9\r\nEND:VCARD\r\n",
       "line 3: NOTE is not GB18030 text; save the cards as UTF-8"},
      {begin + "FN;ENCODING=QUOTED-PRINTABLE:=D5=C5\r\nEND:VCARD\r\n",
       "line 3: FN is not UTF-8 text (save the file as UTF-8)"},
      {begin + "FN;TYPE=\"x:y\r\nEND:VCARD\r\n", "line 3: a parameter value's quote is not closed"},
      {begin + "FN:\xD5\xC5\r\nEND:VCARD\r\n",
       "line 3: FN is not UTF-8 text (save the file as UTF-8)"},
  };
  for (const Case& c : cases) ExpectRefused(ParseVCards, c.text, c.message);
}

// What lenient readers make of what real programs write, one mechanism a case.
TEST(VCard, ReadsTheDialectsOfOtherPrograms) {
  struct Case {
    const char* what;
    std::string lines;  // between BEGIN:VCARD and END:VCARD
    ContactRecord want;
    const char* end = "\r\n";
  };
  const ContactRecord plain = Named("c", "n");
  const Case cases[] = {
      {"Outlook's us-ascii holds Windows-1252 bytes",
       "VERSION:2.1\r\nCATEGORIES:c\r\nFN;CHARSET=us-ascii:Jos\xE9\r\n"
       "NOTE;CHARSET=us-ascii;ENCODING=QUOTED-PRINTABLE:=93hi=94\r\n",
       With(Named("c", "José"), Column::BeiZhu, "“hi”")},
      {"ISO-8859-1 and Windows-1252, quoted-printable",
       "CATEGORIES:c\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller\r\n"
       "NOTE;CHARSET=windows-1252:\x80 5\r\n",
       With(Named("c", "Müller"), Column::BeiZhu, "€ 5")},
      {"plain US-ASCII", "CATEGORIES:c\r\nFN;CHARSET=US-ASCII:n\r\n", plain},
      {"a list of categories, Google's system group left out",
       "CATEGORIES:myContacts,朋友,同学\\,旧\r\nFN:n\r\n", Named("朋友, 同学,旧", "n")},
      {"N composed, Chinese: family then given, no space", "CATEGORIES:c\r\nN:张;三;;;\r\n",
       Named("c", "张三")},
      {"N composed, Latin: given, space, family", "CATEGORIES:c\r\nN:Smith;John;Q;Dr.;\r\n",
       Named("c", "John Smith")},
      {"N with one part", "CATEGORIES:c\r\nN:;Madonna;;;\r\n", Named("c", "Madonna")},
      {"N that ends in a backslash", "CATEGORIES:c\r\nN:x\\\r\n", Named("c", "x\\")},
      {"FN wins over N", "CATEGORIES:c\r\nN:张;三\r\nFN:n\r\n", plain},
      {"ORG when there is no N", "CATEGORIES:c\r\nORG:公司;部门\r\nEMAIL:a@b.c\r\n",
       With(Named("c", "公司, 部门"), Column::YouXiang, "a@b.c")},
      {"the first EMAIL", "CATEGORIES:c\r\nEMAIL:a@b.c\r\nEMAIL:d@e.f\r\n",
       With(Named("c", "a@b.c"), Column::YouXiang, "a@b.c, d@e.f")},
      {"the first TEL", "CATEGORIES:c\r\nTEL;TYPE=cell:139\r\n",
       With(Named("c", "139"), Column::ShouJi, "139")},
      {"CR CR LF line ends, a fold among them", "CATEGORIES:c\r\r\nFN:n\r\r\nNOTE:a\r\r\n  b\r\r\n",
       With(plain, Column::BeiZhu, "a b"), "\r\r\n"},
      {"LF line ends and blank lines inside the card", "CATEGORIES:c\n\nFN:n\n\n\nNOTE:x\n",
       With(plain, Column::BeiZhu, "x"), "\n"},
      {"the escapes, \\\" too",
       "CATEGORIES:c\r\nFN:n\r\nNOTE:say \\\"hi\\\"\\, a\\;b\\\\c\\nd\\:e\r\n",
       With(plain, Column::BeiZhu, "say \"hi\", a;b\\c\r\nd:e")},
      {"an unquoted LABEL with colons is no part of the value",
       "CATEGORIES:c\r\nFN:n\r\nADR;TYPE=work;LABEL=Room 5: Block 3:;;Street 1;City;;;\r\n",
       With(plain, Column::DiZhi, "Street 1, City")},
      {"an unquoted LABEL before another parameter",
       "CATEGORIES:c\r\nFN:n\r\nADR;LABEL=Mail: 3;TYPE=home:;;S;C;;;\r\n",
       With(plain, Column::DiZhi, "S, C")},
      {"a quoted LABEL", "CATEGORIES:c\r\nFN:n\r\nADR;LABEL=\"a:b;c\":;;S;;;;\r\n",
       With(plain, Column::DiZhi, "S")},
      {"a URL's colons stay in the value",
       "CATEGORIES:c\r\nFN:n\r\nURL;TYPE=home:http://x.cn:80/\r\n",
       With(plain, Column::WangZhi, "http://x.cn:80/")},
      {"the preferred address to 地址, the others to 备注",
       "CATEGORIES:c\r\nFN:n\r\nNOTE:note\r\nADR;TYPE=home:;;Home St;;;;\r\n"
       "item1.ADR;type=WORK;type=pref:;;Work St;;;;\r\nADR;TYPE=other:;;Other St;;;;\r\n",
       With(With(plain, Column::DiZhi, "Work St"), Column::BeiZhu,
            "note\r\n地址: Home St\r\n地址: Other St")},
      {"PREF=1 (4.0) is preferred too",
       "CATEGORIES:c\r\nFN:n\r\nADR:;;A;;;;\r\nADR;PREF=1:;;B;;;;\r\n",
       With(With(plain, Column::DiZhi, "B"), Column::BeiZhu, "地址: A")},
      {"without a preference the first address",
       "CATEGORIES:c\r\nFN:n\r\nADR:;;A;;;;\r\nADR:;;B;;;;\r\nADR:;;A;;;;\r\n",
       With(With(plain, Column::DiZhi, "A"), Column::BeiZhu, "地址: B")},
  };
  for (const Case& c : cases) {
    std::string text = "BEGIN:VCARD" + std::string(c.end) + c.lines + "END:VCARD" + c.end;
    const std::vector<ParsedRecord> cards = ParseVCards(text);
    ASSERT_EQ(cards.size(), 1u) << c.what;
    EXPECT_EQ(cards[0].record, c.want) << c.what;
  }
}

// A card that cannot be read is reported with its line, and the reader goes
// on with the cards after it.
TEST(VCard, ACardThatCannotBeReadDoesNotStopTheOthers) {
  const std::string text =
      "BEGIN:VCARD\r\nFN:one\r\nEND:VCARD\r\n"                       // 1-3
      "BEGIN:VCARD\r\nFN;CHARSET=BIG5:x\r\nNOTE:y\r\nEND:VCARD\r\n"  // 4-7
      "stray line\r\nX-ANOTHER:one\r\nand more\r\n"                  // 8-10, one problem
      "BEGIN:VCARD\r\nFN:two\r\nbroken\r\nEND:VCARD\r\n"             // 11-14
      "BEGIN:VCARD\r\nFN:three\r\n"                                  // 15-16
      "BEGIN:VCARD\r\nFN:four\r\nEND:VCARD\r\n"                      // 17-19
      "stray again\r\n"                                              // 20
      "BEGIN:VCARD\r\nFN:five\r\n";                                  // 21-22
  const auto got = LinesAndNames(ReadAll<VCardReader>(text));
  const std::vector<std::pair<std::size_t, std::string>> want = {
      {1, "one"},
      {5, "FN is in the character set BIG5, which is not read; save the cards as UTF-8"},
      {8, "not a vCard line (NAME:VALUE expected)"},
      {13, "not a vCard line (NAME:VALUE expected)"},
      {17, "a card begins inside the card of line 15"},
      {17, "four"},
      {20, "not a vCard line (NAME:VALUE expected)"},
      {21, "the card that begins here has no END:VCARD"},
  };
  EXPECT_EQ(got, want);
}

// Each field's value is known by the line it came from, so that a value too
// long for its column is named where it stands, in the program's words.
TEST(VCard, AValueTooLongIsNamedByItsLineAndColumn) {
  const std::string text = "BEGIN:VCARD\r\nFN:n\r\nCATEGORIES:c\r\nADR:;;" + std::string(200, 'a') +
                           ";" + std::string(100, 'b') + ";;;;\r\nNOTE:" + std::string(5000, 'x') +
                           "\r\nEND:VCARD\r\n";
  const std::vector<ParsedRecord> cards = ParseVCards(text);
  ASSERT_EQ(cards.size(), 1u);
  FieldLimits limits{};
  limits.fill(255);
  limits[static_cast<std::size_t>(Column::BeiZhu)] = 0;  // a memo
  EXPECT_EQ(TooLongProblem(cards[0], limits), "第4行: 地址太长(302个字符), 最多255个字符.");
  limits[static_cast<std::size_t>(Column::DiZhi)] = 302;
  EXPECT_EQ(TooLongProblem(cards[0], limits), std::nullopt);
  // Jet counts UTF-16 units: a character outside the BMP takes two.
  ParsedRecord emoji;
  emoji.line = 9;
  emoji.record[Column::XingMing] = "😀😀";
  limits[static_cast<std::size_t>(Column::XingMing)] = 3;
  EXPECT_EQ(TooLongProblem(emoji, limits), "第9行: 姓名太长(4个字符), 最多3个字符.");
}

TEST(VCard, WritesTheStampAfterTheVersion) {
  EXPECT_EQ(FormatVCard(Named("c", "n"), {"urn:uuid:1", "20270101T000000Z"}),
            "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:1\r\nREV:20270101T000000Z\r\nFN:n\r\n"
            "N:n;;;;\r\nCATEGORIES:c\r\nEND:VCARD\r\n");
}

}  // namespace
}  // namespace vorenta::records
