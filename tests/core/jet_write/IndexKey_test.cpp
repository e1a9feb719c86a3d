// Text index keys in Jet's General sort order: the bytes of keys that Jet and
// Jackcess wrote, every entry of every fixture encoded again from its row, and
// indexes over texts of many scripts kept in order through inserts, updates
// and deletes.

#include "storage/jet/IndexKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "storage/jet/IndexTree.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Names.h"
#include "storage/jet/StructureCheck.h"
#include "storage/jet/TextCodec.h"
#include "tests/core/jet_write/TestBooks.h"
#include "text/Unicode.h"

namespace vorenta::jet::testing {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

std::string KeyHex(std::string_view utf8) {
  const auto key = GeneralTextKey(text::Utf8ToUtf16(utf8));
  return Hex(std::string(key.begin(), key.end()));
}

// Keys as Jackcess wrote them into index pages for these texts (and as Jet
// wrote those of the fixtures' texts).
TEST(GeneralSortOrderTest, KeysAreTheBytesJetWrites) {
  const struct {
    const char* text;
    const char* key;
  } kCases[] = {
      {"", "0100"},
      {"MSysObjects", "606b766b644c5b514d6d6b0100"},  // either case, one code
      {"Trailing   ", "6d694a595e5962550100"},        // trailing spaces left out
      {"#1 Shop", "0c38076b5764660100"},
      {"Alpha, Inc.", "4a5e66574a1a0759624d1c0100"},
      {"Müller GmbH", "606f5e5e51690755604c5701021300"},  // an accent's extra byte
      {"école", "514d645e51010e00"},                      // trailing plain extras left out
      {"e\xCC\x81te\xCC\x81", "516d51010e020e00"},        // combining marks: as "été"
      {"Straße 5", "6b6d694a6b6b5107400100"},             // ß sorts as ss
      {"Ærø Fisk", "4a5169640753596b5c0102022100"},       // Æ is two units
      {"Łódź Sp.", "5e644f78076b661c011f0e020e00"},
      {"ǅemal", "4f7851604a5e01021400"},
      {"O'Neil & Sons", "646251595e0712076b64626b01010101800b068000"},  // apostrophe
      {"zeta-Corp", "78516d4a4d646966010101018017068200"},              // hyphen
      {"tab\there", "6d4a4c0803575169510100"},
      {"Ελλάδα", "791079167916790c790f790c010202020500"},
      {"Ижевск", "793b793879367931794979400100"},
      {"北京贸易", "a4499fc6df1eb7870100"},
      {"ぁアｶﾞ", "7f027f027f0a010202030101a0ff0280ff8000"},  // small kana
      {"\xF0\x9F\x98\x80 ok", "b03fb6fc07645c013f3f00"},     // a surrogate pair
      {"漢字仮名交じり文", "c0b6acaca00da5479fbe7f137f43b6f6010202020202030101ff0280ff8000"},
  };
  for (const auto& c : kCases) EXPECT_EQ(KeyHex(c.text), c.key) << c.text;
}

TEST(GeneralSortOrderTest, KeysSortAsJetSorts) {
  // Case and trailing spaces do not count; accents only after the letters;
  // an apostrophe or hyphen only after everything else.
  EXPECT_EQ(KeyHex("ÉCOLE"), KeyHex("école"));
  EXPECT_EQ(KeyHex("abc   "), KeyHex("ABC"));
  EXPECT_LT(KeyHex("cote"), KeyHex("coté"));
  EXPECT_LT(KeyHex("coté"), KeyHex("cotf"));
  EXPECT_LT(KeyHex("Coop"), KeyHex("Co-op"));
  EXPECT_LT(KeyHex("Co-op"), KeyHex("Coopa"));
}

// What lookups through a text index rest on. The case fold that '=' and
// LIKE compare through never changes a text's key, so that texts equal
// without regard to case have one key: each folded unit alone and among
// others (before a mark, after an unprintable, before a kana), as the later
// sections of a key depend on the units before them.
TEST(GeneralSortOrderTest, TheCaseFoldKeepsEveryKey) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    const char16_t unit = static_cast<char16_t>(c);
    if (FoldCase(unit) == unit) continue;
    for (std::u16string text : {u"#", u"a#\u0301b", u"\u0001#\u3042"}) {
      text[text.find(u'#')] = unit;
      std::u16string folded = text;
      for (char16_t& u : folded) u = FoldCase(u);
      EXPECT_EQ(GeneralTextKey(text), GeneralTextKey(folded)) << "U+" << std::hex << int(c);
    }
  }
}

// And the codes of a prefix start the key of every text that it starts.
TEST(GeneralSortOrderTest, APrefixsCodesStartTheKeyOfEveryTextItStarts) {
  std::mt19937 rng(25);
  for (int n = 0; n < 2000; ++n) {
    // Half of them end in spaces, which a key leaves out.
    const std::u16string text = text::Utf8ToUtf16(TextOfManyScripts(rng) + (n % 2 ? "  " : " x"));
    const std::vector<std::uint8_t> bytes = GeneralTextKey(text);
    const std::string key(bytes.begin(), bytes.end());
    for (std::size_t i = 0; i <= text.size(); ++i)
      ASSERT_TRUE(key.starts_with(GeneralPrefixKey(text.substr(0, i))))
          << text::Utf16ToUtf8(text) << " at " << i;
  }
}

const Column* ColumnNumbered(const TableDef& def, std::uint16_t number) {
  for (const auto& c : def.columns)
    if (c.number == number) return &c;
  return nullptr;
}

// The texts of an entry's key columns, for naming the entry.
std::string KeyTexts(const TableDef& def, const RealIndex& index,
                     const std::vector<StoredField>& fields) {
  std::string out;
  for (const auto& ic : index.columns)
    for (std::size_t i = 0; i < def.columns.size(); ++i)
      if (def.columns[i].number == ic.columnNumber && def.columns[i].type == ColumnType::Text)
        out += (out.empty() ? "'" : ", '") +
               (fields[i] ? text::Utf16ToUtf8(DecodeJetText16(*fields[i])) : "null") + "'";
  return out;
}

struct Tally {
  std::size_t entries = 0;
  std::size_t otherSortOrder = 0;  // entries of text indexes in a sort order not known here
};

// Every entry of every index of the table: its key encoded again from its row
// must be the bytes the file holds. Indexes over other types are left alone.
void CheckTableKeys(const Database& db, Table table, Tally& tally) {
  const TableDef& def = table.Definition();
  for (const RealIndex& index : def.realIndexes) {
    std::string refusal;
    for (const auto& ic : index.columns)
      if (const Column* c = ColumnNumbered(def, ic.columnNumber); c && refusal.empty())
        refusal = IndexKeyRefusal(*c);
    IndexTree tree(db.Pages(), db.Maps(), index.rootPage, index.usageMap, def.firstPage);
    const auto entries = tree.AllEntries();
    if (!refusal.empty()) {
      if (refusal.find("sort order is") != std::string::npos)
        tally.otherSortOrder += entries.size();
      continue;
    }
    for (const IndexEntry& e : entries) {
      const auto fields = table.ReadStored({e.page, e.slot});
      const std::string ours = table.KeyOf(index, fields);
      ++tally.entries;
      if (ours != e.key) {
        ADD_FAILURE() << table.Name() << ", index " << index.number << ", row " << e.page << "/"
                      << int(e.slot) << " (" << KeyTexts(def, index, fields) << "): the file holds "
                      << Hex(e.key) << ", the engine writes " << Hex(ours);
        return;  // the first differing entry of an index says enough
      }
    }
  }
}

TEST(FixtureIndexKeysTest, EveryEntryIsEncodedAgainByteForByte) {
  const std::filesystem::path fixtures =
      std::filesystem::path(VORENTA_SHARED) / "fixtures" / "jet4";
  if (!std::filesystem::exists(fixtures)) GTEST_SKIP() << "no fixtures at " << fixtures;
  Tally all;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures))
    if (entry.path().extension() == ".mdb") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const Database db = Database::Open(path.string(), FixturePassword(name));
    Tally tally;
    for (const auto& e : db.Catalog())
      if (e.type == kTableObject) CheckTableKeys(db, db.OpenTable(e.name), tally);
    const bool general = db.GetHeader().sortOrder == kGeneralSortOrder;
    EXPECT_EQ(tally.otherSortOrder == 0, general) << tally.otherSortOrder << " entries refused";
    all.entries += tally.entries;
    all.otherSortOrder += tally.otherSortOrder;
  }
  EXPECT_GT(all.entries, 700u);
  EXPECT_GT(all.otherSortOrder, 2000u);  // the French and Chinese books
}

TEST(FixtureIndexKeysTest, AnIndexInAnotherSortOrderRefusesChangesNamingIt) {
  const std::filesystem::path source =
      std::filesystem::path(VORENTA_SHARED) / "fixtures" / "jet4" / "linq2db-issue_1164.mdb";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no fixture " << source;
  TempFolder dir;
  const std::string path = dir.Path("french.mdb");
  std::filesystem::copy_file(source, path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  const std::string before = Slurp(path);
  {
    auto db = OpenForChanges(path, "");
    try {
      db->Insert("Personnes", {{"phonetic", Value(std::string("BRNR"))}});
      ADD_FAILURE() << "a table with a French index took a row";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
      EXPECT_NE(std::string(e.what()).find("French (0x040C)"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Slurp(path), before);
}

TEST(TextIndexWritesTest, InsertsUpdatesAndDeletesKeepEveryIndexInOrder) {
  TempFolder dir;
  const std::string path = dir.Path("texts.mdb");
  {
    Database db = Database::CreateEmpty(path, "");
    db.CreateTable({"names",
                    {{"id", ColumnType::Long, 0, true},
                     {"name", ColumnType::Text, 255},
                     {"city", ColumnType::Text, 40}},
                    {{"pk", {"id"}, true},
                     {"byName", {"name"}},
                     {"byCityDown", {"city", "name"}, false, false, {true, false}}}});
    std::mt19937 rng(24);
    WriteScope scope(db.Pages());
    Table names = db.OpenTable("names");
    for (int i = 0; i < 600; ++i)
      names.Insert(
          {{"name", Value(TextOfManyScripts(rng))}, {"city", Value(TextOfManyScripts(rng))}});
    const auto ids = names.RowIds();
    for (std::size_t n = 0; n < ids.size(); n += 5)
      names.Update(ids[n], {{"name", Value(TextOfManyScripts(rng))}});
    for (std::size_t n = 2; n < ids.size(); n += 4) names.Delete(ids[n]);
    scope.Commit();
  }
  const auto db = OpenReadOnly(path, "");
  const auto faults = CheckStructure(*db, {.strict = true});
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults[0];
  Tally tally;
  CheckTableKeys(*db, db->OpenTable("names"), tally);
  EXPECT_EQ(tally.entries, 3 * db->OpenTable("names").RowIds().size());
}

// Long text keys fill a leaf page to its last byte: eight entries of 452
// bytes (448 of key, no prefix in common) take its 3,616 bytes exactly.
TEST(TextIndexWritesTest, AnEntryThatWouldEndOnAPagesLastByteIsNotLost) {
  TempFolder dir;
  Database db = Database::CreateEmpty(dir.Path("full.mdb"), "");
  db.CreateTable({"t", {{"name", ColumnType::Text, 255}}, {{"byName", {"name"}}}});
  const TableDef def = db.OpenTable("t").Definition();
  const RealIndex& index = def.realIndexes.at(0);
  WriteScope scope(db.Pages());
  IndexTree tree(db.Pages(), db.Maps(), index.rootPage, index.usageMap, def.firstPage);
  for (std::uint8_t i = 0; i < 8; ++i)
    tree.Insert({KeyBytes(448, static_cast<char>(0x10 + i)), 99, i});
  EXPECT_EQ(tree.AllEntries().size(), 8u);
  EXPECT_GT(tree.AllPages().size(), 1u) << "the eighth entry splits the page";
}

// Long keys at the front of a page of short ones: the page splits by bytes,
// not at its middle entry, which would leave three long keys and more on one
// page. A key longer than half a page is refused before anything is written.
TEST(TextIndexWritesTest, APageOfLongAndShortKeysSplitsIntoPagesThatFit) {
  TempFolder dir;
  Database db = Database::CreateEmpty(dir.Path("split.mdb"), "");
  db.CreateTable({"t", {{"name", ColumnType::Text, 255}}, {{"byName", {"name"}}}});
  const TableDef def = db.OpenTable("t").Definition();
  const RealIndex& index = def.realIndexes.at(0);
  WriteScope scope(db.Pages());
  IndexTree tree(db.Pages(), db.Maps(), index.rootPage, index.usageMap, def.firstPage);
  for (std::uint8_t i = 0; i < 40; ++i) {
    KeyBytes shortKey(20, 'x');
    shortKey[0] = static_cast<char>(0x90);
    shortKey[1] = static_cast<char>(i);
    tree.Insert({shortKey, 99, i});
  }
  for (std::uint8_t i = 0; i < 3; ++i)
    tree.Insert({KeyBytes(1290, static_cast<char>(0x82 - i)), 98, i});
  EXPECT_EQ(tree.AllEntries().size(), 43u);
  try {
    tree.Insert({KeyBytes(1800, 'z'), 97, 0});
    ADD_FAILURE() << "a key longer than half a page went in";
  } catch (const JetError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::Unsupported) << e.what();
  }
  EXPECT_EQ(tree.AllEntries().size(), 43u);
}

TEST(TextIndexWritesTest, AUniqueIndexTakesCaseAndTrailingSpacesAsTheSameText) {
  TempFolder dir;
  Database db = Database::CreateEmpty(dir.Path("unique.mdb"), "");
  db.CreateTable({"t", {{"name", ColumnType::Text, 50}}, {{"u", {"name"}, false, true}}});
  db.Insert("t", {{"name", Value(std::string("Müller"))}});
  db.Insert("t", {{"name", Value(std::string("Muller"))}});  // another accent: another key
  for (const char* same : {"MÜLLER", "müller  "}) {
    try {
      db.Insert("t", {{"name", Value(std::string(same))}});
      ADD_FAILURE() << same << " was taken beside Müller";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Constraint) << e.what();
    }
  }
  EXPECT_EQ(db.OpenTable("t").RowIds().size(), 2u);
}

}  // namespace
}  // namespace vorenta::jet::testing
