#include "tests/core/jet_write/TestBooks.h"

#include <fstream>
#include <iterator>
#include <random>

#include "storage/jet/Database.h"

namespace vorenta::jet::testing {
namespace {

std::string Text(const Value& v) {
  if (v.IsNull()) return "NULL";
  if (auto p = v.GetIf<std::string>()) return *p;
  if (auto p = v.GetIf<std::int32_t>()) return std::to_string(*p);
  if (auto p = v.GetIf<std::int16_t>()) return std::to_string(*p);
  if (auto p = v.GetIf<bool>()) return *p ? "true" : "false";
  return "?";
}

}  // namespace

TempFolder::TempFolder() {
  static std::mt19937_64 rng(std::random_device{}());
  dir_ = std::filesystem::temp_directory_path() / ("vorenta-jw-" + std::to_string(rng()));
  std::filesystem::create_directories(dir_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::vector<std::string>> ReadBack(const std::string& path, const std::string& table) {
  Database db = Database::Open(path, kDbPassword);
  Table t = db.OpenTable(table);
  std::vector<std::vector<std::string>> rows;
  for (Cursor c = t.Scan(RowOrder::Jet); c.Next();) {
    std::vector<std::string> row;
    for (const auto& v : c.Values()) row.push_back(Text(v));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::vector<std::string>> ReadBackWriter(Database& db, const std::string& table) {
  Table t = db.OpenTable(table);
  std::vector<std::vector<std::string>> rows;
  for (RowId id : t.RowIds()) {
    std::vector<std::string> row;
    for (const auto& v : t.ReadRow(id)) row.push_back(Text(v));
    rows.push_back(row);
  }
  return rows;
}

std::unique_ptr<Database> OpenForChanges(const std::string& path, std::string_view password,
                                         FileSystem& files) {
  return std::make_unique<Database>(Database::Open(path, password, Access::kReadWrite, files));
}

std::unique_ptr<Database> OpenReadOnly(const std::string& path, std::string_view password,
                                       FileSystem& files) {
  return std::make_unique<Database>(Database::Open(path, password, Access::kReadOnly, files));
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FixturePassword(const std::string& name) {
  if (name == "mdbreader-V2000_with-password.mdb") return "password";
  if (name == "jettoobjects-password-database.mdb") return "abcd1234";
  return "";
}

std::string TextOfManyScripts(std::mt19937& rng) {
  static const char* const kPieces[] = {"a",
                                        "Z",
                                        "é",
                                        "É",
                                        "ß",
                                        "Æ",
                                        "ł",
                                        "ǅ",
                                        "\xCC\x81",
                                        "'",
                                        "-",
                                        " ",
                                        "  ",
                                        "\t",
                                        "\x01",
                                        "Ж",
                                        "ж",
                                        "Ω",
                                        "ά",
                                        "北",
                                        "贸",
                                        "ぁ",
                                        "あ",
                                        "ア",
                                        "ｶ",
                                        "ﾞ",
                                        "0",
                                        "9",
                                        "_",
                                        "~",
                                        "&",
                                        "\xF0\x9F\x98\x80",
                                        "\xE2\x84\xA2",
                                        "\xEF\xBC\xA1"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 12);
  std::string out;
  for (int n = length(rng); n > 0; --n) out += kPieces[piece(rng)];
  return out;
}

const char* const kNamesOfManyScripts[16] = {"Müller GmbH",
                                             "O'Neil & Sons",
                                             "Alpha, Inc.",
                                             "zeta-Corp",
                                             "#1 Shop",
                                             "école",
                                             "Straße 5",
                                             "Łódź Sp.",
                                             "Ærø Fisk",
                                             "Ижевск",
                                             "北京贸易",
                                             "Ελλάδα",
                                             "ぁアｶﾞ",
                                             "e\xCC\x81te\xCC\x81",
                                             "\xF0\x9F\x98\x80 ok",
                                             "Trailing   "};

std::string LongNote(std::size_t length, int seed) {
  static const char* pieces[] = {"备注", "\"引号\"", "'单引号'", "\r\n",  "line\n",
                                 "一",   "Ünïcødé",  "x",        "通讯录"};
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; chars < length; ++i) {
    const std::string p = pieces[(i * 7 + static_cast<std::size_t>(seed)) % 9];
    out += p;
    chars += p.size() >= 3 && static_cast<unsigned char>(p[0]) >= 0xE0 ? p.size() / 3 : p.size();
  }
  return out;
}

}  // namespace vorenta::jet::testing
