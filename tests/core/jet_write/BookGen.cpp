// Writes the books that the independent readers must read like udbtool does:
// a new book, one after many inserts, updates and deletes of varied rows,
// one after ALTER TABLE ADD, its compacted copy, one written in no order of
// its keys and its compacted copy, and copies of the fixtures
// and the synthetic books with rows written on top, and with columns added
// to every table.
//
// usage: jet_write_books OUT_DIR [FIXTURES_DIR]
// Prints one line per book: the file name and its database password.

#include <filesystem>
#include <fstream>
#include <iostream>

#include "storage/NewBook.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/JetError.h"
#include "tests/core/jet/SynthSamples.h"
#include "tests/core/jet_write/TestBooks.h"

namespace fs = std::filesystem;
using namespace vorenta::jet;
using vorenta::jet::testing::FixturePassword;
using vorenta::jet::testing::kDbPassword;
using vorenta::jet::testing::kNamesOfManyScripts;
using vorenta::jet::testing::LongNote;
using vorenta::jet::testing::OpenForChanges;
using vorenta::jet::testing::TextOfManyScripts;

namespace {

const std::size_t kNotes[] = {0, 12, 64, 65, 700, 4076, 4077, 12000};

NamedValues Record(int i) {
  return {{"分类", Value(std::string(i % 4 ? "家人" : "O'Brien \"Bob\""))},
          {"姓名", Value("联系人" + std::to_string(i))},
          {"QQ", Value(std::to_string(123456 + i))},
          {"手机", Value(std::string(i % 3 ? "139" : ""))},
          {"电话", Value(i % 5 ? Value(std::string("0755-\t") + std::to_string(i)) : Value())},
          {"邮箱", Value(std::string("x@example.cn"))},
          {"主页", Value(std::string("https://例子.cn/?q=1&r=2"))},
          {"备注", Value(LongNote(kNotes[i % 8], i))},
          {"地址", Value(std::string("上海市\r\n浦东新区 ") + std::to_string(i))}};
}

void ChangeMany(Database& db) {
  WriteScope scope(db.Pages());
  for (int i = 0; i < 400; ++i) db.OpenTable("data").Insert(Record(i));
  auto ids = db.OpenTable("data").RowIds();
  for (std::size_t n = 0; n < ids.size(); n += 4) db.OpenTable("data").Delete(ids[n]);
  for (std::size_t n = 1; n < ids.size(); n += 6)
    db.OpenTable("data").Update(
        ids[n], {{"姓名", Value(LongNote(250, static_cast<int>(n)))},
                 {"备注", Value(LongNote(kNotes[(n + 5) % 8], static_cast<int>(n)))}});
  scope.Commit();
}

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (; end < text.size() && count > 0; --count) do
      ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
  return text.substr(0, end);
}

// A value of every kind the engine writes, for a column of a fixture's table.
Value SampleFor(const Column& c) {
  switch (c.type) {
    case ColumnType::Boolean:
      return Value(true);
    case ColumnType::Byte:
      return Value(std::uint8_t{7});
    case ColumnType::Integer:
      return Value(std::int16_t{-7});
    case ColumnType::Long:
      return Value(std::int32_t{7007});
    case ColumnType::Currency:
      return Value(Currency{123450000});
    case ColumnType::Single:
      return Value(1.5f);
    case ColumnType::Double:
      return Value(2.25);
    case ColumnType::DateTime:
      return Value(DateTime{45000.5});
    // Accents, an apostrophe, Cyrillic, Chinese and kana: keys of every kind.
    case ColumnType::Text:
      return Value(FirstCharacters("Müller-O'Neil Ижевск 北京 ぁア", c.length / 2));
    case ColumnType::Memo:
      return Value(LongNote(3000, 1));
    case ColumnType::Binary:
      return Value(Bytes{1, 2, 3});
    case ColumnType::Ole:
      return Value(Bytes(5000, 0x5A));
    default:
      return Value();
  }
}

// A table of names and places of many scripts, indexed by each (one index
// descending, one unique), after inserts, updates and deletes.
void WriteTextsOfManyScripts(Database& db) {
  db.CreateTable({"names",
                  {{"id", ColumnType::Long, 0, true},
                   {"name", ColumnType::Text, 255},
                   {"city", ColumnType::Text, 60},
                   {"code", ColumnType::Text, 20}},
                  {{"PrimaryKey", {"id"}, true},
                   {"byName", {"name"}},
                   {"byCityDown", {"city", "name"}, false, false, {true, false}},
                   {"byCode", {"code"}, false, true}}});
  WriteScope scope(db.Pages());
  Table names = db.OpenTable("names");
  std::mt19937 rng(2024);
  for (int i = 0; i < 700; ++i) {
    NamedValues row = {
        {"name", Value(i < 16 ? std::string(kNamesOfManyScripts[i]) : TextOfManyScripts(rng))},
        {"code", Value("Ü-" + std::to_string(i))}};
    if (i % 9) row.emplace_back("city", Value(TextOfManyScripts(rng)));
    names.Insert(row);
  }
  const auto ids = names.RowIds();
  for (std::size_t n = 20; n < ids.size(); n += 5)
    names.Update(
        ids[n], {{"name", Value(TextOfManyScripts(rng))}, {"city", Value(TextOfManyScripts(rng))}});
  for (std::size_t n = 18; n < ids.size(); n += 4) names.Delete(ids[n]);
  scope.Commit();
}

// Inserts, updates and deletes a row in each table of a fixture copy that the
// engine can change; tables it must refuse stay as they were.
void WriteOnTop(Database& db) {
  for (const auto& name : db.TableNames()) {
    try {
      WriteScope scope(db.Pages());
      Table t = db.OpenTable(name);
      NamedValues row;
      for (const auto& c : t.Definition().columns)
        if (!c.IsAutoNumber() && !SampleFor(c).IsNull()) row.emplace_back(c.name, SampleFor(c));
      RowId id;
      t.Insert(row, &id);
      for (const auto& c : t.Definition().columns)
        if (c.type == ColumnType::Text && !c.IsAutoNumber()) {
          t.Update(id, {{c.name, Value(std::string(c.length / 2, 'w'))}});
          break;
        }
      const auto ids = t.RowIds();
      if (ids.size() > 1) t.Delete(ids.front());
      scope.Commit();
    } catch (const JetError& e) {
      std::cerr << "  " << name << ": " << e.what() << '\n';
    }
  }
}

// Texts the readers take apart easily: U+FEFF first (its bytes are the
// compressed-text mark), the longest Text, and a Memo longer than
// compression is used for.
std::string AddedText() {
  std::string text = "\xEF\xBB\xBF";
  for (int i = 0; i < 254; ++i) text += "中";
  return text;
}

std::string AddedMemo() {
  std::string text = "\xEF\xBB\xBF";
  for (int i = 0; i < 300; ++i) text += "中文与English，";
  return text;
}

// ALTER TABLE ADD on every table of a copy, whatever its shape (fixed-length
// columns only, variable only, mixed, with rows or none): a Text, a Memo and a
// Long column, the first variable one alternately a Text and a Memo; then a
// row that fills them, where the table's indexes let the engine write one.
void AlterEveryTable(Database& db) {
  bool textFirst = true;
  for (const auto& name : db.TableNames()) {
    try {
      const ColumnSpec text{"added text", ColumnType::Text, 255};
      const ColumnSpec memo{"added memo", ColumnType::Memo};
      db.AddColumn(name, textFirst ? text : memo);
      db.AddColumn(name, textFirst ? memo : text);
      db.AddColumn(name, {"added long", ColumnType::Long});
      textFirst = !textFirst;
    } catch (const JetError& e) {
      std::cerr << "  " << name << ": " << e.what() << '\n';
      continue;
    }
    try {
      NamedValues row = {{"added text", Value(AddedText())},
                         {"added memo", Value(AddedMemo())},
                         {"added long", Value(std::int32_t{-42})}};
      const Table table = db.OpenTable(name);
      for (const auto& c : table.Definition().columns)
        if (!c.IsAutoNumber() && c.name.rfind("added ", 0) != 0 && !SampleFor(c).IsNull())
          row.emplace_back(c.name, SampleFor(c));
      db.Insert(name, row);
    } catch (const JetError& e) {
      std::cerr << "  " << name << " (row): " << e.what() << '\n';
    }
  }
}

// A copy of `source` named `name` in `out`, written to by `change`; prints
// the book's line.
template <typename Change>
void WriteCopy(const fs::path& source, const fs::path& out, const std::string& name,
               const std::string& password, Change change) {
  fs::remove(out / name);
  fs::copy_file(source, out / name);
  fs::permissions(out / name, fs::perms::owner_write, fs::perm_options::add);
  std::cerr << name << ":\n";
  change(*OpenForChanges((out / name).string(), password));
  std::cout << name << '\t' << password << '\n';
}

// Large long values take the book past the ~31,000 pages that page 1's map
// of free pages can cover (it becomes a reference map), with small rows in
// between, so that table data's pages spread over the whole file and its map
// becomes a reference map too. The large values sit in an OLE column of a
// table of their own (the same long values as memos, written without text
// conversion, which would take most of the time); all but the last then go,
// and rows with notes take their pages again: the dumps stay small.
void GrowPastPageOnesMap(Database& db) {
  db.CreateTable({"blobs", {{"n", ColumnType::Long}, {"blob", ColumnType::Ole}}, {}});
  std::vector<RowId> large;
  Table blobs = db.OpenTable("blobs");
  Table data = db.OpenTable("data");
  for (std::int32_t i = 0; db.Pages().PageCount() < 33'500; ++i) {
    WriteScope scope(db.Pages());
    RowId id;
    blobs.Insert({{"n", Value(i)}, {"blob", Value(Bytes(1'000'000, static_cast<std::uint8_t>(i)))}},
                 &id);
    large.push_back(id);
    for (int k = 0; k < 4; ++k) data.Insert(Record(i * 4 + k));
    scope.Commit();
  }
  WriteScope scope(db.Pages());
  for (std::size_t n = 0; n + 1 < large.size(); ++n) blobs.Delete(large[n]);
  for (int i = 0; i < 60; ++i)
    data.Insert({{"姓名", Value("再" + std::to_string(i))}, {"备注", Value(LongNote(20'000, i))}});
  scope.Commit();
}

// A text of about 120 characters that sorts by `i` and shares little with
// its neighbours, for a key long enough that an index of a few thousand
// rows has three levels.
std::string LongKeyText(int i) {
  std::string text = std::to_string(100000 + i);
  for (std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u, k = 0; k < 114; ++k) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('a' + (x >> 16) % 26);
  }
  return text;
}

// Rows inserted in no order of their keys, then many deleted at once (a
// third of the contacts, a run of the long keys): the book that compaction
// puts in key order, its trees built leaf by leaf.
void WriteInNoOrder(Database& db) {
  db.CreateTable({"keyed",
                  {{"key", ColumnType::Text, 255}, {"n", ColumnType::Long}},
                  {{"PrimaryKey", {"key"}, true, true}, {"byN", {"n"}}}});
  std::vector<int> order(3000);
  for (int i = 0; i < 3000; ++i) order[i] = (i * 1237) % 3000;  // 1237 is prime to 3000
  WriteScope scope(db.Pages());
  Table data = db.OpenTable("data");
  Table keyed = db.OpenTable("keyed");
  for (int i : order) {
    NamedValues row = Record(i);
    row.emplace_back("编号", Value(std::int32_t{i + 1}));
    data.Insert(row);
    keyed.Insert({{"key", Value(LongKeyText(i))}, {"n", Value(std::int32_t{i % 50})}});
  }
  const std::vector<RowId> ids = data.RowIds();
  std::vector<RowId> gone;
  for (std::size_t n = 0; n < ids.size(); n += 3) gone.push_back(ids[n]);
  data.Delete(gone);
  gone.clear();
  for (Cursor cursor = keyed.Scan(); cursor.Next();)
    if (const int n = std::stoi(cursor.Values()[0].Get<std::string>().substr(0, 6)) - 100000;
        n >= 1000 && n < 1400)
      gone.push_back(cursor.Id());
  keyed.Delete(gone);
  scope.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: jet_write_books OUT_DIR [FIXTURES_DIR]\n";
    return 2;
  }
  try {
    const fs::path out = argv[1];
    fs::create_directories(out);
    for (const char* n :
         {"new.udb", "changed.udb", "altered.udb", "compacted.udb", "large.udb", "grown.udb",
          "wide.udb", "texts.udb", "unordered.udb", "compacted-unordered.udb"})
      fs::remove(out / n);
    vorenta::storage::CreateBook((out / "new.udb").string(), {kDbPassword, "E308B1BD2882775F"});
    std::cout << "new.udb\t" << kDbPassword << '\n';
    fs::copy_file(out / "new.udb", out / "changed.udb");
    ChangeMany(*OpenForChanges((out / "changed.udb").string(), kDbPassword));
    std::cout << "changed.udb\t" << kDbPassword << '\n';
    fs::copy_file(out / "changed.udb", out / "altered.udb");
    {
      auto db = OpenForChanges((out / "altered.udb").string(), kDbPassword);
      db->AddColumn("data", {"年龄", ColumnType::Long});
      db->AddColumn("data", {"附注", ColumnType::Memo});
      db->AddColumn("data", {"昵称", ColumnType::Text, 30});
      db->Insert("data", {{"姓名", Value(std::string("新"))},
                          {"年龄", Value(std::int32_t{41})},
                          {"附注", Value(LongNote(9000, 2))},
                          {"昵称", Value(std::string("阿新"))}});
    }
    std::cout << "altered.udb\t" << kDbPassword << '\n';
    CompactDatabase((out / "altered.udb").string(), (out / "compacted.udb").string(), kDbPassword);
    std::cout << "compacted.udb\t" << kDbPassword << '\n';
    fs::copy_file(out / "new.udb", out / "unordered.udb");
    WriteInNoOrder(*OpenForChanges((out / "unordered.udb").string(), kDbPassword));
    std::cout << "unordered.udb\t" << kDbPassword << '\n';
    CompactDatabase((out / "unordered.udb").string(), (out / "compacted-unordered.udb").string(),
                    kDbPassword);
    std::cout << "compacted-unordered.udb\t" << kDbPassword << '\n';
    // Wide rows on more than 512 pages: the table's maps and the global map
    // outgrow their first form, the index gets an intermediate level.
    fs::copy_file(out / "new.udb", out / "large.udb");
    {
      auto db = OpenForChanges((out / "large.udb").string(), kDbPassword);
      WriteScope scope(db->Pages());
      Table data = db->OpenTable("data");
      for (int i = 0; i < 1300; ++i) {
        NamedValues row;
        for (const char* c : {"分类", "姓名", "QQ", "手机", "电话", "传真", "邮箱", "主页"})
          row.emplace_back(c, Value(std::string(250, static_cast<char>('a' + i % 26))));
        row.emplace_back("备注", Value(LongNote(i % 3 ? 100 : 5000, i)));
        data.Insert(row);
      }
      const auto ids = data.RowIds();
      for (std::size_t n = 0; n < ids.size(); n += 7) data.Delete(ids[n]);
      scope.Commit();
    }
    std::cout << "large.udb\t" << kDbPassword << '\n';
    fs::copy_file(out / "new.udb", out / "grown.udb");
    GrowPastPageOnesMap(*OpenForChanges((out / "grown.udb").string(), kDbPassword));
    std::cout << "grown.udb\t" << kDbPassword << '\n';
    // ALTER TABLE ADD until the definition spans several pages.
    fs::copy_file(out / "changed.udb", out / "wide.udb");
    {
      auto db = OpenForChanges((out / "wide.udb").string(), kDbPassword);
      for (int i = 0; i < 140; ++i)
        db->AddColumn("data", {"列" + std::to_string(i),
                               i % 3 == 0 ? ColumnType::Text : ColumnType::Long, 40});
      db->AddColumn("data", {"长备注", ColumnType::Memo});
      db->Insert("data", {{"姓名", Value(std::string("宽"))},
                          {"列139", Value(std::int32_t{139})},
                          {"列138", Value(std::string("文本"))},
                          {"长备注", Value(LongNote(7000, 9))}});
    }
    std::cout << "wide.udb\t" << kDbPassword << '\n';
    fs::copy_file(out / "new.udb", out / "texts.udb");
    WriteTextsOfManyScripts(*OpenForChanges((out / "texts.udb").string(), kDbPassword));
    std::cout << "texts.udb\t" << kDbPassword << '\n';
    // The read side's synthetic books (every type, long values, moved rows, a
    // definition over several pages, a password), with rows written on top
    // and compacted. The encoded one is refused by the write side.
    for (const auto& sample : synth::Samples()) {
      if (sample.name.find("encoded") != std::string::npos) continue;
      const std::string name = "synth-" + sample.name + ".mdb";
      fs::remove(out / name);
      {
        std::ofstream file(out / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(sample.bytes.data()),
                   static_cast<std::streamsize>(sample.bytes.size()));
      }
      std::cerr << name << ":\n";
      WriteOnTop(*OpenForChanges((out / name).string(), sample.password));
      std::cout << name << '\t' << sample.password << '\n';
      WriteCopy(out / name, out, "altered-" + name, sample.password, AlterEveryTable);
      const std::string compacted = "compacted-" + name;
      fs::remove(out / compacted);
      CompactDatabase((out / name).string(), (out / compacted).string(), sample.password);
      std::cout << compacted << '\t' << sample.password << '\n';
    }
    if (argc > 2 && fs::exists(argv[2])) {
      for (const auto& entry : fs::directory_iterator(argv[2])) {
        if (entry.path().extension() != ".mdb") continue;
        const std::string name = "ontop-" + entry.path().filename().string();
        const std::string password = FixturePassword(entry.path().filename().string());
        WriteCopy(entry.path(), out, name, password, WriteOnTop);
        WriteCopy(entry.path(), out, "altered-" + entry.path().filename().string(), password,
                  AlterEveryTable);
        // Compaction of the fixture with the rows written on top: every
        // fixture compacts, so a failure fails the books.
        const std::string compacted = "compacted-" + entry.path().filename().string();
        fs::remove(out / compacted);
        CompactDatabase((out / name).string(), (out / compacted).string(), password);
        std::cout << compacted << '\t' << password << '\n';
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "jet_write_books: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
