// The read side of the Jet engine on synthetic books (SynthSamples) and, when
// ../shared is here, on the fixtures made by Access and the Jet engine.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Names.h"
#include "storage/jet/TextCodec.h"
#include "tests/core/jet/SynthSamples.h"

namespace vorenta::jet {
namespace {

using synth::Sample;

const Sample& GetSample(const std::string& name) {
  static const std::vector<Sample> samples = synth::Samples();
  for (const auto& s : samples)
    if (s.name == name) return s;
  throw std::runtime_error("no sample " + name);
}

Database OpenSample(const std::string& name) {
  const Sample& s = GetSample(name);
  return Database::OpenBytes(s.name + ".mdb", s.bytes, s.password);
}

std::vector<std::vector<Value>> ReadAll(const Table& t, RowOrder order = RowOrder::Jet) {
  std::vector<std::vector<Value>> rows;
  for (Cursor c = t.Scan(order); c.Next();) rows.push_back(c.Values());
  return rows;
}

// Opens `bytes` and reads every row of every table; returns the error message
// or "" when all went well.
std::string OpenAndReadAll(std::vector<std::uint8_t> bytes, const std::string& password = "") {
  try {
    const Database db = Database::OpenBytes("damaged.mdb", std::move(bytes), password);
    for (const auto& e : db.Catalog()) {
      if ((e.type & 0x7F) != 1) continue;
      const auto t = db.FindTable(e.name);
      if (!t) continue;
      ReadAll(*t, RowOrder::Jet);
      ReadAll(*t, RowOrder::Pages);
    }
    return "";
  } catch (const JetError& e) {
    return e.what();
  }
}

std::string ExpectError(std::vector<std::uint8_t> bytes, ErrorKind kind) {
  try {
    const Database db = Database::OpenBytes("damaged.mdb", std::move(bytes), "");
    for (const auto& name : db.TableNames()) ReadAll(db.OpenTable(name));
  } catch (const JetError& e) {
    EXPECT_EQ(static_cast<int>(e.Kind()), static_cast<int>(kind)) << e.what();
    return e.what();
  }
  ADD_FAILURE() << "no error";
  return "";
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The TDEF page of the first user table of a synthetic book.
std::uint32_t FirstTablePage(const std::vector<std::uint8_t>& bytes) {
  const Database db = Database::OpenBytes("x.mdb", bytes, "");
  for (const auto& e : db.Catalog())
    if (e.IsUserTable()) return e.DefinitionPage();
  throw std::runtime_error("no user table");
}

// The first data page (in page order) of the first user table.
std::uint32_t FirstDataPage(const std::vector<std::uint8_t>& bytes) {
  const std::uint32_t tdef = FirstTablePage(bytes);
  for (std::uint32_t p = 1; p < bytes.size() / 4096; ++p)
    if (bytes[p * 4096] == 0x01 && Get32(bytes, p * 4096 + 4) == tdef) return p;
  throw std::runtime_error("no data page");
}

TEST(JetDatabase, ListsAndFindsTablesWithoutRegardToCase) {
  const Database db = OpenSample("widedef");
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Wide Table", "types"}));
  ASSERT_TRUE(db.FindTable("TYPES"));
  EXPECT_EQ(db.FindTable("wide TABLE")->Name(), "Wide Table");
  EXPECT_TRUE(db.FindTable("msysobjects"));  // system tables can be opened by name
  EXPECT_FALSE(db.FindTable("nothing"));
  try {
    db.OpenTable("nothing");
    FAIL();
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::NotFound);
    EXPECT_STREQ(e.what(),
                 "The Microsoft Jet database engine cannot find the input table or query "
                 "'nothing'. Make sure it exists and that its name is spelled correctly.");
  }
}

TEST(JetDatabase, HeaderFacts) {
  const Database db = OpenSample("types");
  EXPECT_EQ(db.GetHeader().version, 1u);
  EXPECT_EQ(db.GetHeader().codePage, 1252);
  EXPECT_EQ(db.GetHeader().sortOrder, 0x0409);
  EXPECT_DOUBLE_EQ(db.GetHeader().creationDate, 45000.25);
  EXPECT_TRUE(db.GetHeader().password.empty());
}

TEST(JetPassword, JetRules) {
  const Sample& s = GetSample("password");
  EXPECT_NO_THROW(Database::OpenBytes("p.mdb", s.bytes, "Pa55wörd"));
  for (const char* wrong : {"", "pa55wörd", "Pa55wörd ", "Pa55word", "Qz7rTk2mWx9p"}) {
    try {
      Database::OpenBytes("p.mdb", s.bytes, wrong);
      ADD_FAILURE() << "opened with " << wrong;
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::WrongPassword);
      EXPECT_STREQ(e.what(), "Not a valid password.");
    }
  }
  // No database password: any password opens it, as with Jet.
  const Sample& plain = GetSample("types");
  EXPECT_NO_THROW(Database::OpenBytes("t.mdb", plain.bytes, "anything at all"));
  const Database db = Database::OpenBytes("p.mdb", s.bytes, "Pa55wörd");
  EXPECT_EQ(db.GetHeader().password, u"Pa55w\u00F6rd");
}

TEST(JetTable, ColumnsInColumnNumberOrderWithTheirDefinitions) {
  const Database db = OpenSample("types");
  const Table t = db.OpenTable("types");
  const auto& c = t.Columns();
  ASSERT_EQ(c.size(), 15u);
  EXPECT_EQ(c[0].name, "yes");
  EXPECT_EQ(c[0].type, ColumnType::Boolean);
  EXPECT_EQ(c[9].name, "text");
  EXPECT_EQ(c[9].type, ColumnType::Text);
  EXPECT_EQ(c[9].length, 100);
  EXPECT_TRUE(c[9].IsCompressedUnicode());
  EXPECT_FALSE(c[14].IsCompressedUnicode());
  EXPECT_EQ(c[13].type, ColumnType::Numeric);
  EXPECT_EQ(c[13].precision, 18);
  EXPECT_EQ(c[13].scale, 4);
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].number, i);
  EXPECT_EQ(t.FindColumn("MEMO"), &c[11]);
  EXPECT_EQ(t.FindColumn("none"), nullptr);
  EXPECT_EQ(t.RowCountInDefinition(), 5u);
}

TEST(JetTable, EveryTypeReadsBackExactly) {
  const Database db = OpenSample("types");
  const auto rows = ReadAll(db.OpenTable("types"));
  ASSERT_EQ(rows.size(), 5u);
  const auto& r = rows[0];
  EXPECT_EQ(r[0], Value(true));
  EXPECT_EQ(r[1], Value(std::uint8_t{255}));
  EXPECT_EQ(r[2], Value(std::int16_t{-32768}));
  EXPECT_EQ(r[3], Value(std::int32_t{2147483647}));
  EXPECT_EQ(r[4], Value(Currency{-1234567}));
  EXPECT_EQ(r[5], Value(1.1f));
  EXPECT_EQ(r[6], Value(0.1));
  EXPECT_EQ(r[7], Value(DateTime{45000.5}));
  EXPECT_EQ(r[8], Value(Bytes{0x00, 0x01, 0xFF}));
  EXPECT_EQ(r[9], Value(std::string("héllo")));
  EXPECT_EQ(r[10], Value(Bytes{0xDE, 0xAD}));
  EXPECT_EQ(r[11], Value(std::string("memo")));
  EXPECT_EQ(r[13].Get<Decimal>().ToString(), "-123.4567");
  EXPECT_EQ(r[14], Value(std::string("plain \"q\" \\ \n")));
  // A row of nulls: Yes/No is never null.
  EXPECT_EQ(rows[1][0], Value(false));
  for (std::size_t i = 1; i < rows[1].size(); ++i) EXPECT_TRUE(rows[1][i].IsNull()) << i;
  EXPECT_EQ(rows[2][4], Value(Currency{std::numeric_limits<std::int64_t>::min()}));
  // The column's scale (4) applies: 2^96 - 1 / 10^4.
  EXPECT_EQ(rows[2][13].Get<Decimal>().ToString(), "7922816251426433759354395.0335");
  EXPECT_EQ(rows[3][9], Value(std::string("漢字仮名交じり文 Ελληνικά Кириллица")));
  EXPECT_EQ(rows[3][14], Value(std::string("𝄞 outside the BMP")));
  EXPECT_EQ(rows[3][13].Get<Decimal>().ToString(), "5");
}

TEST(JetTable, LongValuesInlineOnOneRowAndChained) {
  const Database db = OpenSample("longvalues");
  const auto rows = ReadAll(db.OpenTable("longvalues"));
  const std::vector<std::size_t> sizes = {0, 10, 64, 65, 700, 3999, 4000, 4001, 9000, 23000};
  ASSERT_EQ(rows.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(rows[i][1].Get<std::string>(), std::string(sizes[i], 'a')) << i;
    const auto& blob = rows[i][2].Get<Bytes>();
    ASSERT_EQ(blob.size(), sizes[i]);
    for (std::size_t k = 0; k < blob.size(); ++k)
      ASSERT_EQ(blob[k], static_cast<std::uint8_t>(i + k * 7)) << i << " " << k;
    std::string wide;
    for (std::size_t k = 0; k < sizes[i] / 2; ++k) wide += "中";
    EXPECT_EQ(rows[i][3].Get<std::string>(), wide) << i;
  }
}

TEST(JetTable, MovedRowsAtTheirPointerInJetOrder) {
  const Database db = OpenSample("overflow");
  const Table t = db.OpenTable("overflow");
  const auto jet = ReadAll(t, RowOrder::Jet);
  ASSERT_EQ(jet.size(), 600u);
  for (std::int32_t i = 0; i < 600; ++i) EXPECT_EQ(jet[i][0], Value(i));
  // As the pages hold them: the four moved rows come last (their new page).
  const auto pages = ReadAll(t, RowOrder::Pages);
  ASSERT_EQ(pages.size(), 600u);
  const std::vector<std::int32_t> tail = {2, 3, 150, 599};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(pages[596 + k][0], Value(tail[k]));
  // A moved row keeps the identity of its pointer's slot.
  Cursor c = t.Scan();
  std::vector<RowId> ids;
  while (c.Next()) ids.push_back(c.Id());
  EXPECT_EQ(ids[1].row + 1, ids[2].row);
  EXPECT_EQ(ids[2].page, ids[1].page);
}

// Equal, a NaN counting as equal to a NaN (the types sample stores some).
bool Same(const Value& a, const Value& b) {
  if (a == b) return true;
  auto nan = [](const Value& v) {
    if (const auto* d = v.GetIf<double>()) return std::isnan(*d);
    if (const auto* f = v.GetIf<float>()) return std::isnan(*f);
    if (const auto* t = v.GetIf<DateTime>()) return std::isnan(t->days);
    return false;
  };
  return a.data().index() == b.data().index() && nan(a) && nan(b);
}

// Scans of column subsets (single columns, every other one, none, all in
// reverse) against the full scan of `t`, in both orders: the asked-for columns
// hold the full scan's values, the others are null until Fetch() decodes them.
void ExpectSubsetScansMatch(const Table& t) {
  const std::size_t n = t.Columns().size();
  std::vector<std::vector<std::size_t>> subsets = {{}, {}, {}, {}};
  for (std::size_t c = 0; c < n; ++c) {
    subsets.push_back({c});
    subsets[c % 2].push_back(c);
    subsets[2].insert(subsets[2].begin(), c);
  }
  for (const RowOrder order : {RowOrder::Jet, RowOrder::Pages}) {
    const auto full = ReadAll(t, order);
    for (const auto& subset : subsets) {
      std::vector<std::size_t> others;
      for (std::size_t c = 0; c < n; ++c)
        if (std::find(subset.begin(), subset.end(), c) == subset.end()) others.push_back(c);
      std::size_t r = 0;
      for (Cursor cur = t.Scan(order, subset); cur.Next(); ++r) {
        ASSERT_LT(r, full.size()) << t.Name();
        for (std::size_t c : subset)
          EXPECT_TRUE(Same(cur.Values()[c], full[r][c]))
              << t.Name() << " row " << r << " col " << c;
        for (std::size_t c : others)
          EXPECT_TRUE(cur.Values()[c].IsNull()) << t.Name() << " row " << r << " col " << c;
        cur.Fetch(others);
        for (std::size_t c = 0; c < n; ++c)
          EXPECT_TRUE(Same(cur.Values()[c], full[r][c]))
              << t.Name() << " row " << r << " col " << c;
      }
      EXPECT_EQ(r, full.size()) << t.Name();
    }
  }
}

TEST(JetTable, ScansOfSomeColumnsReadThemAsTheFullScan) {
  for (const char* name : {"longvalues", "types", "overflow", "chain-encoded"}) {
    const Database db = OpenSample(name);
    for (const auto& table : db.TableNames()) ExpectSubsetScansMatch(db.OpenTable(table));
  }
  const Database db = OpenSample("types");
  const Table t = db.OpenTable(db.TableNames()[0]);
  const std::vector<std::size_t> past = {t.Columns().size()};
  EXPECT_THROW(t.Scan(RowOrder::Jet, past), std::out_of_range);
  Cursor c = t.Scan(RowOrder::Jet, {});
  EXPECT_THROW(c.Fetch({}), std::logic_error);
  ASSERT_TRUE(c.Next());
  EXPECT_THROW(c.Fetch(past), std::out_of_range);
}

TEST(JetTable, DefinitionOverSeveralPages) {
  const Database db = OpenSample("widedef");
  const Table t = db.OpenTable("Wide Table");
  EXPECT_GT(t.Definition().pages.size(), 1u);
  ASSERT_EQ(t.Columns().size(), 200u);
  EXPECT_EQ(t.Columns()[199].name, "column number 199 with a long name");
  const auto rows = ReadAll(t);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][198], Value(std::int32_t{2198}));
}

TEST(JetTable, EncodedPagesReadLikePlainOnes) {
  const Database enc = OpenSample("encoded");
  EXPECT_EQ(enc.GetHeader().databaseKey, 0x12345678u);
  const Database plain = OpenSample("longvalues");
  EXPECT_EQ(ReadAll(enc.OpenTable("longvalues")), ReadAll(plain.OpenTable("longvalues")));
  EXPECT_EQ(ReadAll(enc.OpenTable("data")).size(), 20u);
}

TEST(JetText, UnicodeCompression) {
  const std::uint8_t compressed[] = {0xFF, 0xFE, 'a', 'b', 0x00, 0x2D, 0x4E, 0x00, 'c'};
  EXPECT_EQ(DecodeJetText(compressed), "ab中c");
  const std::uint8_t bom[] = {0xFF, 0xFE};  // too short to be compressed: U+FEFF
  EXPECT_EQ(DecodeJetText16(bom), u"\uFEFF");
  const std::uint8_t odd[] = {'a', 0, 'b'};
  EXPECT_EQ(DecodeJetText(odd), "a");
}

// Stored text straight to UTF-8: pairs across a compressed run's switch,
// lone surrogates as U+FFFD wherever they stand, the widest characters.
TEST(JetText, DecodesStraightToUtf8) {
  using B = std::vector<std::uint8_t>;
  const std::pair<B, const char*> cases[] = {
      {{0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},                    // a pair
      {{0x3D, 0xD8}, "\uFFFD"},                                    // high at the end
      {{0x3D, 0xD8, 'a', 0}, "\uFFFDa"},                           // high, then a letter
      {{0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, "\uFFFD\U0001F600"},  // high, then a pair
      {{0x00, 0xDE, 'a', 0}, "\uFFFDa"},                           // a lone low
      {{0xFF, 0xFE, 'x', 0x00, 0x3D, 0xD8, 0x01, 0xDE, 0x00, 'y'}, "x\U0001F601y"},
      {{0xFF, 0xFE, 0xE9, 0x00, 0xFF, 0xFF}, "\u00E9\uFFFF"},  // two- and three-byte forms
      {{}, ""},
      // Compressed runs: ASCII longer than a word then a Latin-1 letter; a
      // pair split by an empty one-byte run; a high surrogate ending its run
      // before ASCII; a lone byte after a two-byte run.
      {{0xFF, 0xFE, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0xE9, 'k'}, "abcdefghijék"},
      {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 0x00, 0x01, 0xDE}, "\U0001F601"},
      {{0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 'a', 'b'}, "\uFFFDab"},
      {{0xFF, 0xFE, 0x00, 0x2D, 0x4E, 0x41}, "中"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(DecodeJetText(bytes), want) << want;
  // Longer uncompressed texts, read in groups of four characters: a group
  // with one character past ASCII (high byte set, or low byte past 0x7F), a
  // lone high surrogate before an ASCII group, a tail shorter than a group.
  const std::pair<std::u16string, const char*> texts[] = {
      {u"abcd中efghij", "abcd中efghij"},
      {u"abédefghi", "abédefghi"},
      {std::u16string(1, char16_t{0xD83D}) + u"abcdefgh", "\uFFFDabcdefgh"},
      {u"abcdefgh" + std::u16string(1, char16_t{0xD83D}), "abcdefgh\uFFFD"},
      {u"abc\U0001F600defgh", "abc\U0001F600defgh"},  // a pair across a group's end
      {u"浙江省杭州市西湖区文三路 12 号", "浙江省杭州市西湖区文三路 12 号"},
      // Three-byte characters in a row, ended by a pair, a lone high
      // surrogate at the very end, a two-byte character.
      {u"中文😀中", "中文😀中"},
      {u"中文" + std::u16string(1, char16_t{0xD83D}), "中文�"},
      {u"中文é￿", "中文é￿"},
  };
  for (const auto& [text, want] : texts) {
    std::vector<std::uint8_t> stored;
    for (char16_t c : text)
      stored.insert(stored.end(), {std::uint8_t(c & 0xFF), std::uint8_t(c >> 8)});
    EXPECT_EQ(DecodeJetText(stored), want) << want;
    std::string reused = "an earlier, longer value of the same column";
    DecodeJetTextInto(stored, reused);
    EXPECT_EQ(reused, want);
  }
}

// A text reads back as written whatever its shape: U+FEFF first (whose two
// bytes are the compressed-text mark, so the text must be stored compressed,
// even where compression is off or the text is long), texts compression
// cannot hold, characters outside the BMP, the longest ones.
TEST(JetText, EveryShapeReadsBackAsStored) {
  const std::u16string cases[] = {
      u"",
      u"\uFEFF",
      u"\uFEFF中文",
      u"\uFEFFabc",
      u"\uFEFF\uFEFF",
      u"a\uFEFF",
      u"\uFEFF" + std::u16string(2000, u'a'),
      u"\uFEFF" + std::u16string(254, u'\u4E2D'),
      u"a\u0100b",
      u"\U0001F600 text",
      std::u16string(1025, u'x'),
      std::u16string(255, u'\u4E2D'),
  };
  for (const auto& text : cases)
    for (const bool compressible : {true, false}) {
      const auto stored = EncodeStoredText(text, compressible);
      EXPECT_EQ(DecodeJetText16(stored), text)
          << text.size() << " units, compressible " << compressible;
      if (text.size() > 1 && text[0] == u'\uFEFF') {
        EXPECT_EQ(stored[2], 0x00) << "switches to two bytes at once";
      }
    }
}

// The compressed form cannot hold a character whose low byte is 0, and a
// text that starts with U+FEFF has no other form: it is refused, not stored
// as something else.
TEST(JetText, TextThatNoFormHoldsIsRefused) {
  EXPECT_FALSE(StorableText(u"\uFEFF\u0100"));
  EXPECT_FALSE(StorableText(u"\uFEFFa\u4E00"));
  EXPECT_TRUE(StorableText(u"\u4E00\uFEFF"));
  EXPECT_TRUE(StorableText(u"\uFEFF"));
  EXPECT_THROW(EncodeStoredText(u"\uFEFF\u0100", false), JetError);
}

// The one fold of names and statement texts (the SQL layer uses it too).
TEST(JetNames, CompareWithoutRegardToCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"Data", "DATA", true},
      {"Straße", "STRAßE", true},
      {"ÄÖÜ", "äöü", true},
      {"Кириллица", "КИРИЛЛИЦА", true},
      {"地址", "地址", true},
      {"地址", "地", false},
      {"data", "data ", false},
      {"Ÿ", "ÿ", true},
      {"ĲĳŁ", "ĳĳł", true},
      {"×", "÷", false},             // not letters
      {"ΟΔΟΣ", "οδος", true},        // Greek
      {"οδος", "οδοσ", true},        // a final sigma is a sigma
      {"ΆΈΉΊΌΎΏ", "άέήίόύώ", true},  // the accented capitals
      {"İ", "i", false},             // İ has no one-unit small letter
      {"İ", "ı", false},
      {"Ｄａｔａ", "ＤＡＴＡ", true},  // full width folds within itself
      {"Ｄａｔａ", "Data", false},
      {"é", "e", false},  // accents stay
  };
  for (const auto& c : cases) EXPECT_EQ(NamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

// Bad input: each is a clear JetError naming the file, never a crash.
TEST(JetBadInput, NotJet4Files) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  std::vector<std::uint8_t> jet3 = GetSample("types").bytes;
  jet3[0x14] = 0;
  std::vector<std::uint8_t> ace = GetSample("types").bytes;
  ace[0x14] = 3;
  std::vector<std::uint8_t> text(5000, 'x');
  std::vector<std::uint8_t> partial = GetSample("types").bytes;
  partial.resize(partial.size() - 100);
  std::vector<std::uint8_t> head = GetSample("types").bytes;
  head.resize(200);
  const Case cases[] = {
      {{}, "damaged.mdb is not a Jet 4 database (the file is empty)"},
      {text, "damaged.mdb is not a Jet 4 database (no Jet database signature at its start)"},
      {jet3, "damaged.mdb is not a Jet 4 database (it is a Jet 3 (Access 97) database)"},
      {ace,
       "damaged.mdb is not a Jet 4 database (it is an Access 2007 or later (.accdb) database)"},
      {partial,
       "damaged.mdb is damaged: its size, 28572 bytes, is not a whole number of 4096-byte "
       "pages (truncated?)"},
      {head, "damaged.mdb is damaged: it is truncated to 200 bytes, less than one 4096-byte page"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpectError(c.bytes, ErrorKind::CorruptFile), c.message);
}

// A sparse file may claim any size: past 2 GB it is no Jet 4 file, whatever
// its first page says, and nothing of it is read, changed or checked.
TEST(JetBadInput, AFileLargerThanAnyJet4FileIsRefused) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "vorenta_jet_sparse.mdb").string();
  synth::WriteFile(path, GetSample("types").bytes);
  const std::uintmax_t size = (std::uintmax_t{1} << 31) + 4096;
  std::filesystem::resize_file(path, size);
  for (const Access access : {Access::kReadOnly, Access::kReadWrite}) {
    try {
      Database::Open(path, "", access);
      ADD_FAILURE() << "opened";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::CorruptFile);
      EXPECT_EQ(std::string(e.what()), path +
                                           " is not a Jet 4 database (it has 2147487744 bytes, "
                                           "more than the 2 GB any Jet 4 file can hold)");
    }
    EXPECT_EQ(std::filesystem::file_size(path), size);
  }
  std::filesystem::remove(path);
}

TEST(JetBadInput, FileOnDiskNamedInMessages) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "vorenta_jet_trunc.mdb").string();
  std::vector<std::uint8_t> bytes = GetSample("types").bytes;
  bytes.resize(3 * 4096);  // the catalog's pages are gone
  synth::WriteFile(path, bytes);
  try {
    Database::Open(path, "");
    FAIL();
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::CorruptFile);
    EXPECT_EQ(std::string(e.what()).rfind(path + " is damaged: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("past the end of the file (3 pages)"), std::string::npos)
        << e.what();
  }
  std::filesystem::remove(path);
  try {
    Database::Open(path, "");
    FAIL();
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Io);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

TEST(JetBadInput, DefinitionsThatLie) {
  const std::vector<std::uint8_t> good = GetSample("types").bytes;
  const std::size_t tdef = FirstTablePage(good) * 4096;
  {
    auto b = good;
    Put16(b, tdef + 45, 300);  // column count
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile)
                  .find("table definition of 'types' claims 300 columns, more than Jet allows"),
              std::string::npos);
  }
  {
    auto b = good;
    Put16(b, tdef + 45, 160);
    Put16(b, tdef + 41, 160);
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile)
                  .find("page 4: table definition of 'types' ends before its column name"),
              std::string::npos);
  }
  {
    auto b = good;
    Put32(b, tdef + 4, static_cast<std::uint32_t>(tdef / 4096));  // continues on itself
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("(a loop)"), std::string::npos);
  }
  {
    auto b = good;
    Put32(b, tdef + 4, 99999);  // continues past the end
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("refers to page 99999, past the end"),
              std::string::npos);
  }
  {
    auto b = good;
    b[tdef + 63 + 25 * 3] = 0x12;  // a column type Jet 4 does not have
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("the type 0x12, which Jet 4 does not"),
              std::string::npos);
  }
  {
    auto b = good;
    Put32(b, tdef + 55, (9999u << 8));  // usage map on a page past the end
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("usage map of table 'types'"),
              std::string::npos);
  }
  {
    auto b = good;
    Put16(b, tdef + 63 + 25 * 3 + 21, 4095);  // fixed column beyond any row
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile)
                  .find("places fixed column 'long' at offset 4095, beyond any row"),
              std::string::npos);
  }
  {
    auto b = good;
    Put16(b, tdef + 63 + 25 * 3 + 21, 4090);  // fixed column beyond this row
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile)
                  .find("row 0 of table 'types' ends at byte 138, before fixed column 'long' of "
                        "table 'types' (bytes 4092..4096)"),
              std::string::npos);
  }
}

TEST(JetBadInput, RowsThatOverrunTheirPage) {
  const std::vector<std::uint8_t> good = GetSample("types").bytes;
  const std::size_t page = FirstDataPage(good) * 4096;
  {
    auto b = good;
    Put16(b, page + 12, 3000);  // slot count
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("claims 3000 rows"), std::string::npos);
  }
  {
    auto b = good;
    Put16(b, page + 14, 5);  // row 0 starts inside the slot table
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("row 0 spans bytes 5..4096"),
              std::string::npos);
  }
  {
    auto b = good;
    const std::size_t row0 = page + (Get16(b, page + 14) & 0x1FFF);
    Put16(b, row0, 0xFFFF);  // num_cols far beyond the row
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("claims 65535 columns"),
              std::string::npos);
  }
  {
    auto b = good;
    // var_count of row 0: just before its 2-byte null mask (15 columns).
    const std::size_t end = page + 4096;
    Put16(b, end - 2 - 2, 900);
    EXPECT_NE(ExpectError(b, ErrorKind::CorruptFile).find("claims 900 variable columns"),
              std::string::npos);
  }
  {
    auto b = good;
    const std::size_t end = page + 4096;
    Put16(b, end - 2 - 2 - 2, 4000);  // variable slot 0 starts past its data
    const std::string m = ExpectError(b, ErrorKind::CorruptFile);
    EXPECT_NE(m.find("places variable column 'bin' of table 'types' at bytes 4000"),
              std::string::npos)
        << m;
  }
}

// The longvalues sample with the first chained LVAL row's link to the next
// set to `next(page, slot)` of that row; by default back at itself.
std::vector<std::uint8_t> LongValueChainLoop(std::uint32_t (*next)(std::size_t, std::uint16_t) =
                                                 [](std::size_t p, std::uint16_t s) {
                                                   return static_cast<std::uint32_t>((p << 8) | s);
                                                 }) {
  auto b = GetSample("longvalues").bytes;
  for (std::size_t p = 1; p < b.size() / 4096; ++p) {
    const std::size_t at = p * 4096;
    if (b[at] != 0x01 || Get32(b, at + 4) != 0x4C41564C) continue;
    for (std::uint16_t s = 0; s < Get16(b, at + 12); ++s) {
      const std::size_t start = at + (Get16(b, at + 14 + 2 * s) & 0x1FFF);
      if (Get32(b, start) == 0 || Get32(b, start) >> 8 >= b.size() / 4096) continue;
      Put32(b, start, next(p, s));
      return b;
    }
  }
  throw std::runtime_error("the longvalues sample has no LVAL chain");
}

// The overflow sample with its first overflow pointer set to `target(page,
// slot)` of that pointer's own slot.
std::vector<std::uint8_t> OverflowPointerTo(std::uint32_t (*target)(std::size_t, std::uint16_t),
                                            std::string* place) {
  auto b = GetSample("overflow").bytes;
  for (std::size_t p = 1; p < b.size() / 4096; ++p) {
    const std::size_t at = p * 4096;
    if (b[at] != 0x01) continue;
    for (std::uint16_t s = 0; s < Get16(b, at + 12); ++s) {
      const std::uint16_t raw = Get16(b, at + 14 + 2 * s);
      if ((raw & 0xC000) != 0x4000) continue;
      Put32(b, at + (raw & 0x1FFF), target(p, s));
      *place = "overflow row " + std::to_string(s) + " on page " + std::to_string(p);
      return b;
    }
  }
  throw std::runtime_error("the overflow sample has no overflow pointer");
}

// Names in these messages are made only when the error is raised; they still
// say where the fault is.
TEST(JetBadInput, BrokenLongValueChainsAndOverflowPointers) {
  EXPECT_NE(ExpectError(LongValueChainLoop(), ErrorKind::CorruptFile).find("(a loop)"),
            std::string::npos);
  const std::string pastTheEnd =
      ExpectError(LongValueChainLoop([](std::size_t, std::uint16_t) { return 99999u << 8; }),
                  ErrorKind::CorruptFile);
  EXPECT_NE(pastTheEnd.find("of table 'longvalues' refers to page 99999, past the end"),
            std::string::npos)
      << pastTheEnd;
  std::string place;
  const auto itself = [](std::size_t p, std::uint16_t s) {
    return static_cast<std::uint32_t>((p << 8) | s);
  };
  EXPECT_NE(ExpectError(OverflowPointerTo(itself, &place), ErrorKind::CorruptFile)
                .find("moved more than 8 times"),
            std::string::npos);
  const std::string pointer =
      ExpectError(OverflowPointerTo([](std::size_t, std::uint16_t) { return 99999u << 8; }, &place),
                  ErrorKind::CorruptFile);
  EXPECT_NE(pointer.find(place + " of table 'overflow' refers to page 99999, past the end"),
            std::string::npos)
      << pointer;
}

// A damaged long value stops a scan that asks for its column, and only such a
// scan: the other columns of every row still read.
TEST(JetBadInput, DamagedLongValueOnlyStopsScansOfItsColumn) {
  const Database db = Database::OpenBytes("damaged.mdb", LongValueChainLoop(), "");
  const Table t = db.OpenTable("longvalues");
  std::vector<std::size_t> sound, damaged;
  for (std::size_t c = 0; c < t.Columns().size(); ++c) {
    const std::size_t one[] = {c};
    try {
      for (Cursor cur = t.Scan(RowOrder::Jet, one); cur.Next();) {
      }
      sound.push_back(c);
    } catch (const JetError& e) {
      EXPECT_NE(std::string(e.what()).find("(a loop)"), std::string::npos) << e.what();
      damaged.push_back(c);
    }
  }
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_TRUE(t.Columns()[damaged[0]].IsLongValue());
  std::size_t rows = 0;
  for (Cursor cur = t.Scan(RowOrder::Jet, sound); cur.Next();) ++rows;
  EXPECT_EQ(rows, 10u);
  // Asked for later, row by row, the damaged value still raises.
  EXPECT_THROW(
      {
        for (Cursor cur = t.Scan(RowOrder::Jet, sound); cur.Next();) cur.Fetch(damaged);
      },
      JetError);
}

// Every byte of a small book damaged in turn: an error or a read, never a crash
// (the sanitizer build makes an out-of-bounds read fatal here).
TEST(JetBadInput, EveryByteDamaged) {
  for (const auto& [name, stride] : {std::pair("types", 3), std::pair("overflow", 31)}) {
    const auto& good = GetSample(name).bytes;
    std::size_t errors = 0;
    for (std::size_t i = 0; i < good.size(); i += static_cast<std::size_t>(stride)) {
      if (i >= 0x18 && i < 0x98) continue;  // the masked header: damage there is a wrong password
      auto b = good;
      b[i] = static_cast<std::uint8_t>(b[i] ^ ((i % 2 == 0) ? 0xFF : 0x41));
      if (!OpenAndReadAll(std::move(b)).empty()) ++errors;
    }
    EXPECT_GT(errors, 0u) << name;
  }
}

// Jet-made fixtures from ../shared, when it is here.
class JetFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(Path("jackcess-adox_jet4.mdb")))
      GTEST_SKIP() << "../shared/fixtures/jet4 is absent: fixture checks skipped";
  }
  static std::string Path(const std::string& file) {
    return std::string(VORENTA_SHARED) + "/fixtures/jet4/" + file;
  }
};

TEST_F(JetFixtures, JetMadeEmptyFileCatalog) {
  const Database db = Database::Open(Path("jackcess-adox_jet4.mdb"), "");
  EXPECT_EQ(db.Catalog().size(), 8u);
  EXPECT_TRUE(db.TableNames().empty());
  const Table objects = db.OpenTable("MSysObjects");
  EXPECT_EQ(objects.Columns().size(), 17u);
  ASSERT_EQ(objects.Indexes().size(), 2u);
  EXPECT_EQ(objects.Indexes()[0].name, "Id");
  EXPECT_EQ(objects.Indexes()[0].kind, IndexKind::PrimaryKey);
  EXPECT_EQ(objects.Indexes()[1].name, "ParentIdName");
  EXPECT_EQ(objects.Indexes()[1].columns.size(), 2u);
}

TEST_F(JetFixtures, CodePageAndSortOrder) {
  const Database zh = Database::Open(Path("northwind-zh-CN.mdb"), "");
  EXPECT_EQ(zh.GetHeader().codePage, 936);
  EXPECT_EQ(zh.GetHeader().sortOrder, 0x0804);
  const Database fr = Database::Open(Path("linq2db-issue_1164.mdb"), "");
  EXPECT_EQ(fr.GetHeader().sortOrder, 0x040C);
}

TEST_F(JetFixtures, OverflowRowsInJetsOrder) {
  // Jackcess's own test expects row1..row7 in this order.
  const Database db = Database::Open(Path("jackcess-overflowTestV2000.mdb"), "");
  const auto rows = ReadAll(db.OpenTable("Table1"));
  ASSERT_EQ(rows.size(), 7u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string want = "row" + std::to_string(i + 1);
    bool found = false;
    for (const auto& v : rows[i])
      if (const auto* s = v.GetIf<std::string>(); s && s->rfind(want, 0) == 0) found = true;
    EXPECT_TRUE(found) << "row " << i << " is not " << want;
  }
}

TEST_F(JetFixtures, DefinitionsOverTwoPagesAndIndexes) {
  const Database db = Database::Open(Path("jackcess-testV2003.mdb"), "");
  const Table t2 = db.OpenTable("Table2");
  EXPECT_EQ(t2.Definition().pages, (std::vector<std::uint32_t>{30, 708}));
  EXPECT_EQ(t2.Columns().size(), 89u);
  const Database comp = Database::Open(Path("jackcess-compIndexTestV2000.mdb"), "");
  const Table t = comp.OpenTable("Table1");
  EXPECT_EQ(ReadAll(t).size(), 512u);
  ASSERT_EQ(t.Indexes().size(), 1u);
  ASSERT_EQ(t.Indexes()[0].columns.size(), 1u);
  EXPECT_FALSE(t.Indexes()[0].columns[0].ascending);
}

TEST_F(JetFixtures, DeletedColumnsLeaveGaps) {
  const Database db = Database::Open(Path("jackcess-delColTestV2000.mdb"), "");
  const Table t = db.OpenTable("Table1");
  std::vector<std::uint16_t> numbers;
  for (const auto& c : t.Columns()) numbers.push_back(c.number);
  EXPECT_EQ(numbers, (std::vector<std::uint16_t>{0, 2, 3, 5}));
  EXPECT_EQ(ReadAll(t).size(), 2u);
}

TEST_F(JetFixtures, ScansOfSomeColumnsReadThemAsTheFullScan) {
  std::size_t longColumns = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
    if (entry.path().extension() != ".mdb") continue;
    std::optional<Database> db;
    try {
      db.emplace(Database::Open(entry.path().string(), ""));
    } catch (const JetError& e) {
      if (e.Kind() == ErrorKind::WrongPassword) continue;
      throw;
    }
    for (const auto& name : db->TableNames()) {
      const Table t = db->OpenTable(name);
      for (const auto& c : t.Columns()) longColumns += c.IsLongValue() ? 1 : 0;
      ExpectSubsetScansMatch(t);
    }
  }
  EXPECT_GT(longColumns, 0u);
}

TEST_F(JetFixtures, Passwords) {
  EXPECT_NO_THROW(Database::Open(Path("jettoobjects-password-database.mdb"), "abcd1234"));
  EXPECT_NO_THROW(Database::Open(Path("mdbreader-V2000_with-password.mdb"), "password"));
  try {
    Database::Open(Path("jettoobjects-password-database.mdb"), "abcd");
    FAIL();
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::WrongPassword);
    EXPECT_STREQ(e.what(), "Not a valid password.");
  }
  EXPECT_NO_THROW(Database::Open(Path("jettoobjects-database.mdb"), "abcd"));
}

}  // namespace
}  // namespace vorenta::jet
