// Compaction as a faithful copy: the copy's database password is its
// source's, and a source that the read side refuses is refused, with no copy
// left behind and the source as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "storage/NewBook.h"
#include "storage/jet/Coding.h"
#include "storage/jet/Compaction.h"
#include "storage/jet/DataPage.h"
#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "tests/core/jet_write/TestBooks.h"

namespace vorenta::jet::testing {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Poke(const std::string& path, std::uint64_t offset, std::uint32_t value) {
  std::vector<std::uint8_t> bytes(4);
  Put32(bytes.data(), 0, value);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), 4);
}

std::string NewBook(const TempFolder& dir, const std::string& dbPassword) {
  const std::string path = dir.Path("book.udb");
  storage::CreateBook(path, {dbPassword, "E308B1BD2882775F"});
  auto db = OpenForChanges(path, dbPassword);
  for (int i = 0; i < 20; ++i)
    db->Insert("data", {{"姓名", Value("名" + std::to_string(i))}, {"备注", Value(LongNote(i ? 10 : 5000, i))}});
  return path;
}

TEST(CompactionPasswordTest, TheCopyHasTheSourcesPasswordWhateverOpenedIt) {
  struct Case {
    const char* stored;
    const char* given;
  };
  // A book without a password opens with any password; its copy has none.
  for (const Case& c : {Case{"", kDbPassword}, Case{"", ""}, Case{kDbPassword, kDbPassword}}) {
    SCOPED_TRACE(std::string("stored '") + c.stored + "', given '" + c.given + "'");
    TempFolder dir;
    const std::string path = NewBook(dir, c.stored);
    const std::string copy = dir.Path("copy.udb");
    CompactDatabase(path, copy, c.given);
    EXPECT_EQ(Database::Open(copy, c.stored).GetHeader().password, Database::Open(path, c.stored).GetHeader().password);
    EXPECT_EQ(ReadBack(copy, "data"), ReadBack(path, "data"));
  }
}

// Where the sound book keeps what the damages below change.
struct Places {
  TableDef data;
  RowId firstRow;
  std::uint32_t memoRow = 0;  // the first LVAL row of the first row's long memo
};

std::uint64_t RowOffset(const std::string& path, std::uint32_t pointer) {
  const std::uint32_t page = pointer >> 8;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(4096);
  in.seekg(static_cast<std::streamoff>(page * 4096ull));
  in.read(reinterpret_cast<char*>(bytes.data()), 4096);
  return page * 4096ull + datapage::GetSlot(path, bytes.data(), static_cast<std::uint16_t>(pointer & 0xFF), page).begin;
}

struct Damage {
  const char* what;
  std::function<void(const std::string& path, const Places&)> apply;
};

const Damage kDamages[] = {
    // The inline map's start page moved past the end: every page it lists is outside the file.
    {"usage map listing only pages past the end",
     [](const std::string& p, const Places& at) { Poke(p, RowOffset(p, at.data.ownedPagesMap) + 1, 0x00FFFF00); }},
    {"data page owned by another table",
     [](const std::string& p, const Places& at) { Poke(p, at.firstRow.page * 4096ull + 4, 3); }},
    {"long-value chain pointing past the file",
     [](const std::string& p, const Places& at) { Poke(p, RowOffset(p, at.memoRow), 0x7FFFFF00); }},
};

TEST(CompactionOfDamageTest, ADamagedSourceIsRefusedAndNoCopyIsLeft) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    TempFolder dir;
    const std::string path = NewBook(dir, kDbPassword);
    Places at;
    {
      auto db = OpenReadOnly(path);
      Table t = db->OpenTable("data");
      at.data = t.Definition();
      at.firstRow = t.RowIds()[0];
      at.memoRow = Get32(t.ReadStored(at.firstRow)[9]->data(), 4);
    }
    damage.apply(path, at);
    const std::string before = Slurp(path);
    const std::string copy = dir.Path("copy.udb");
    try {
      CompactDatabase(path, copy, kDbPassword);
      ADD_FAILURE() << "a damaged book was compacted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::CorruptFile) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(copy + "-journal"));
    EXPECT_EQ(Slurp(path), before);
  }
}

}  // namespace
}  // namespace vorenta::jet::testing
