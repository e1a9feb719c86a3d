#include "tests/core/jet/SynthSamples.h"

#include <cmath>
#include <limits>

namespace vorenta::jet::synth {
namespace {

Guid MakeGuid(std::uint8_t seed) {
  Guid g;
  for (std::size_t i = 0; i < 16; ++i) g.bytes[i] = static_cast<std::uint8_t>(seed * 17 + i * 29);
  return g;
}

Bytes MakeBytes(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

Table TypesTable() {
  Table t;
  t.name = "types";
  t.columns = {{"yes", ColumnType::Boolean},
               {"byte", ColumnType::Byte},
               {"int", ColumnType::Integer},
               {"long", ColumnType::Long},
               {"money", ColumnType::Currency},
               {"single", ColumnType::Single},
               {"double", ColumnType::Double},
               {"when", ColumnType::DateTime},
               {"bin", ColumnType::Binary, 32},
               {"text", ColumnType::Text, 100},
               {"ole", ColumnType::Ole},
               {"memo", ColumnType::Memo},
               {"guid", ColumnType::Guid},
               {"dec", ColumnType::Numeric, 0, true, 18, 4},
               {"plain", ColumnType::Text, 100, false}};
  const double inf = std::numeric_limits<double>::infinity();
  t.rows = {
      {Value(true), Value(std::uint8_t{255}), Value(std::int16_t{-32768}),
       Value(std::int32_t{2147483647}), Value(Currency{-1234567}), Value(1.1f), Value(0.1),
       Value(DateTime{45000.5}), Value(Bytes{0x00, 0x01, 0xFF}), Value(std::string("héllo")),
       Value(Bytes{0xDE, 0xAD}), Value(std::string("memo")), Value(MakeGuid(1)),
       Value(Decimal{true, 18, 4, 0, 1234567}), Value(std::string("plain \"q\" \\ \n"))},
      {Value(false), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
       Value(), Value(), Value(), Value(), Value(), Value()},
      {Value(true), Value(std::uint8_t{0}), Value(std::int16_t{0}), Value(std::int32_t{-1}),
       Value(Currency{std::numeric_limits<std::int64_t>::min()}), Value(-0.0f), Value(-inf),
       Value(DateTime{-1.25}), Value(Bytes{}), Value(std::string("")), Value(Bytes{}),
       Value(std::string("")), Value(MakeGuid(2)),
       Value(Decimal{false, 28, 0, 0xFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull}),
       Value(std::string("\x01\x1f\x7f"))},
      {Value(false), Value(std::uint8_t{7}), Value(std::int16_t{32767}),
       Value(std::int32_t{-2147483647 - 1}), Value(Currency{10000}),
       Value(std::numeric_limits<float>::denorm_min()), Value(1e21),
       Value(DateTime{2958465.999988426}), Value(MakeBytes(32, 9)),
       Value(std::string("漢字仮名交じり文 Ελληνικά Кириллица")), Value(MakeBytes(60, 3)),
       Value(std::string("日本語のメモ")), Value(MakeGuid(3)),
       Value(Decimal{false, 18, 4, 0, 50000}), Value(std::string("𝄞 outside the BMP"))},
      {Value(true), Value(std::uint8_t{128}), Value(std::int16_t{-1}), Value(std::int32_t{0}),
       Value(Currency{1}), Value(3.4028235e38f), Value(std::numeric_limits<double>::quiet_NaN()),
       Value(DateTime{-657434.0}), Value(Bytes{0}), Value(std::string("0")), Value(Bytes{0}),
       Value(std::string("x")), Value(MakeGuid(4)), Value(Decimal{true, 18, 4, 0, 0}),
       Value(std::string(""))},
  };
  return t;
}

Table LongValuesTable() {
  Table t;
  t.name = "longvalues";
  t.columns = {{"id", ColumnType::Long},
               {"notes", ColumnType::Memo},
               {"blob", ColumnType::Ole},
               {"wide", ColumnType::Memo, 0, false}};
  const std::vector<std::size_t> sizes = {0, 10, 64, 65, 700, 3999, 4000, 4001, 9000, 23000};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::size_t n = sizes[i];
    t.rows.push_back({Value(static_cast<std::int32_t>(i)), Value(Repeat("a", n)),
                      Value(MakeBytes(n, static_cast<std::uint8_t>(i))),
                      Value(Repeat("中", n / 2))});
  }
  return t;
}

// Small enough for a fuzz seed: a value on one LVAL row and a chain of three.
Table ChainTable() {
  Table t;
  t.name = "chain";
  t.columns = {{"id", ColumnType::Long}, {"notes", ColumnType::Memo}, {"blob", ColumnType::Ole}};
  t.rows = {{Value(std::int32_t{1}), Value(Repeat("abc", 3000)), Value(MakeBytes(700, 5))},
            {Value(std::int32_t{2}), Value(std::string("short")), Value(MakeBytes(9000, 1))}};
  return t;
}

Table OverflowTable() {
  Table t;
  t.name = "overflow";
  t.columns = {{"n", ColumnType::Long}, {"name", ColumnType::Text, 100}};
  for (int i = 0; i < 600; ++i)
    t.rows.push_back({Value(std::int32_t{i}), Value("row " + std::to_string(i) + Repeat("x", 50))});
  t.movedRows = {2, 3, 150, 599};
  t.deletedBefore = {0, 5, 6, 300};
  return t;
}

Table WideTable() {
  Table t;
  t.name = "Wide Table";
  for (int i = 0; i < 200; ++i)
    t.columns.push_back({"column number " + std::to_string(i) + " with a long name",
                         i % 3 == 0 ? ColumnType::Long : ColumnType::Text, 20});
  for (int r = 0; r < 3; ++r) {
    std::vector<Value> row;
    for (int i = 0; i < 200; ++i)
      row.push_back(i % 3 == 0         ? Value(std::int32_t{r * 1000 + i})
                    : (i + r) % 4 == 0 ? Value()
                                       : Value(std::string(1, static_cast<char>('a' + i % 26))));
    t.rows.push_back(std::move(row));
  }
  return t;
}

Table Contacts(std::size_t rows) {
  Table t;
  t.name = "data";
  t.columns = {{"ID", ColumnType::Long},          {"类别", ColumnType::Text, 100},
               {"姓名", ColumnType::Text, 100},   {"QQ", ColumnType::Text, 40},
               {"电话", ColumnType::Text, 60},    {"地址", ColumnType::Text, 200},
               {"E-mail", ColumnType::Text, 100}, {"加入", ColumnType::DateTime},
               {"常用", ColumnType::Boolean},     {"备注", ColumnType::Memo}};
  for (std::size_t i = 0; i < rows; ++i) {
    const auto n = static_cast<std::int32_t>(i);
    t.rows.push_back({Value(n), Value(std::string(i % 3 == 0 ? "朋友" : "同事")),
                      Value("姓名" + std::to_string(i)), Value(std::to_string(10000 + i * 7)),
                      Value("0571-" + std::to_string(80000000 + i)),
                      Value("浙江省杭州市西湖区文三路 " + std::to_string(i) + " 号"),
                      Value("user" + std::to_string(i) + "@example.com"),
                      Value(DateTime{40000.0 + static_cast<double>(i) / 24.0}), Value(i % 2 == 0),
                      i % 5 == 0 ? Value() : Value("备注 note " + std::to_string(i))});
  }
  return t;
}

}  // namespace

std::vector<Sample> Samples() {
  std::vector<Sample> s;
  s.push_back({"types", "", Build({TypesTable()})});
  s.push_back({"longvalues", "", Build({LongValuesTable()})});
  s.push_back({"overflow", "", Build({OverflowTable()})});
  s.push_back({"widedef", "", Build({WideTable(), TypesTable()})});
  Options pw;
  pw.password = u"Pa55w\u00F6rd";
  s.push_back({"password", "Pa55wörd", Build({Contacts(20)}, pw)});
  Options enc;
  enc.databaseKey = 0x12345678;
  s.push_back({"encoded", "", Build({Contacts(20), LongValuesTable()}, enc)});
  s.push_back({"empty", "", Build({})});
  Options chain;
  chain.databaseKey = 0x0BADF00D;
  s.push_back({"chain-encoded", "", Build({ChainTable()}, chain)});
  return s;
}

std::vector<std::uint8_t> BigBook(std::size_t rows) { return Build({Contacts(rows)}); }

}  // namespace vorenta::jet::synth
