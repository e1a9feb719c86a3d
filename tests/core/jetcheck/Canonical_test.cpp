// udbtool's canonical JSON formatting against values printed by
// ../shared/tools/jetcheck/canon.mjs under Node.js (expected texts below were
// produced by canonFloat, canonDouble and dump.mjs's date handling).

#include "tools/udbtool/Canonical.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "storage/jet/TextCodec.h"
#include "text/Unicode.h"

namespace vorenta::udbtool::canon {
namespace {

TEST(Canonical, Floats) {
  const std::pair<float, const char*> cases[] = {
      {1.1f, "1.1"},
      {0.3f, "0.3"},
      {3.4028235e38f, "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {16777216.0f, "16777216"},
      {1e-7f, "1e-7"},
      {123456.789f, "123456.79"},
      {-2.5f, "-2.5"},
      {0.1f, "0.1"},
      {1e10f, "10000000000"},
      {7.0e-10f, "7e-10"},
      {33554436.0f, "33554436"},
      {1.17549435e-38f, "1.1754944e-38"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {std::numeric_limits<float>::infinity(), "\"Infinity\""},
      {std::numeric_limits<float>::quiet_NaN(), "\"NaN\""},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(FloatLiteral(x), want) << want;
}

TEST(Canonical, Doubles) {
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {123456789012345680000.0, "123456789012345680000"},
      {-1.5, "-1.5"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {100, "100"},
      {0.000001, "0.000001"},
      {1.2e-6, "0.0000012"},
      {9007199254740992.0, "9007199254740992"},
      {-0.0, "-0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {-std::numeric_limits<double>::infinity(), "\"-Infinity\""},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(DoubleLiteral(x), want) << want;
}

TEST(Canonical, Dates) {
  const std::pair<double, const char*> cases[] = {
      {-1.25, "\"1899-12-29T06:00:00\""},
      {0, "\"1899-12-30T00:00:00\""},
      {45000.5, "\"2023-03-15T12:00:00\""},
      {-657434, "\"0100-01-01T00:00:00\""},
      {2958465.999988426, "\"9999-12-31T23:59:59\""},
      {1e300, "\"invalid-date:NaN\""},
      {-0.5, "\"1899-12-30T12:00:00\""},
      {36526.0000115741, "\"2000-01-01T00:00:01\""},
      {2958466, "\"+010000-01-01T00:00:00\""},
      {-693959, "\"0000-01-01T00:00:00\""},
      {-694324, "\"-000001-01-01T00:00:00\""},
      {40000.123456789, "\"2009-07-06T02:57:46.667\""},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(DateLiteral(x), want) << want;
}

TEST(Canonical, CurrencyAndDecimal) {
  EXPECT_EQ(CurrencyLiteral(0), "0");
  EXPECT_EQ(CurrencyLiteral(10000), "1");
  EXPECT_EQ(CurrencyLiteral(-1234567), "-123.4567");
  EXPECT_EQ(CurrencyLiteral(5), "0.0005");
  EXPECT_EQ(CurrencyLiteral(123400), "12.34");
  EXPECT_EQ(CurrencyLiteral(std::numeric_limits<std::int64_t>::min()), "-922337203685477.5808");
  EXPECT_EQ((jet::Decimal{true, 18, 2, 0, 0}).ToString(), "0");
  EXPECT_EQ((jet::Decimal{false, 18, 3, 0, 1500}).ToString(), "1.5");
  EXPECT_EQ((jet::Decimal{false, 28, 0, 1, 0}).ToString(), "18446744073709551616");
}

TEST(Canonical, JsonStringsAsJsonStringify) {
  EXPECT_EQ(JsonString("a\"b\\c\n\r\t\b\f\x01\x1f\x7f\xE2\x80\xA8"
                       "é漢"),
            "\"a\\\"b\\\\c\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\xE2\x80\xA8"
            "é漢\"");
}

// Texts are copied a word at a time: an escape at every place of texts of
// every length up to a few words, against escaping one byte at a time.
TEST(Canonical, JsonStringEscapeAtEveryPlace) {
  for (std::size_t length = 0; length <= 20; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {  // at == length: no escape
      std::string text(length, 'a');
      std::string want = "\"";
      for (std::size_t i = 0; i < length; ++i) {
        if (i == at) text[i] = '"';
        want += i == at ? "\\\"" : "a";
      }
      want += '"';
      EXPECT_EQ(JsonString(text), want) << "length " << length << ", escape at " << at;
    }
  }
}

// A field of each kind reads the same in a document as through AppendValue;
// the kinds written straight into the buffer and the rarer ones mix in one row.
TEST(Canonical, DocumentFieldsOfEveryKind) {
  jet::Guid guid;
  for (std::size_t i = 0; i < guid.bytes.size(); ++i)
    guid.bytes[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(guid.ToString(), "{33221100-5544-7766-8899-AABBCCDDEEFF}");
  const std::pair<jet::ColumnType, jet::Value> fields[] = {
      {jet::ColumnType::Text, jet::Value()},
      {jet::ColumnType::Boolean, jet::Value(true)},
      {jet::ColumnType::Boolean, jet::Value(false)},
      {jet::ColumnType::Byte, jet::Value(std::uint8_t{255})},
      {jet::ColumnType::Integer, jet::Value(std::int16_t{-32768})},
      {jet::ColumnType::Long, jet::Value(std::int32_t{-2147483647 - 1})},
      {jet::ColumnType::Currency, jet::Value(jet::Currency{-12345})},
      {jet::ColumnType::Single, jet::Value(0.1f)},
      {jet::ColumnType::Double, jet::Value(-0.0)},
      {jet::ColumnType::DateTime, jet::Value(jet::DateTime{-1.25})},
      {jet::ColumnType::DateTime, jet::Value(jet::DateTime{2958465.99999})},
      {jet::ColumnType::DateTime, jet::Value(jet::DateTime{1e300})},  // an invalid date
      {jet::ColumnType::Text, jet::Value(std::string("tab\there \"and\" 漢字 past eight"))},
      {jet::ColumnType::Binary, jet::Value(jet::Bytes{0x00, 0xAB})},
      {jet::ColumnType::Guid, jet::Value(guid)},
      {jet::ColumnType::Numeric, jet::Value(jet::Decimal{true, 18, 2, 0, 150})},
  };
  std::ostringstream out;
  DocumentWriter writer(out);
  std::vector<ColumnHeading> columns;
  for (const auto& [type, value] : fields) columns.push_back({"c", type});
  writer.BeginTable("t", columns);
  writer.BeginRow();
  std::string want = "        [";
  for (const auto& [type, value] : fields) {
    writer.Field(type, value);
    if (want.back() != '[') want += ", ";
    AppendValue(want, type, value);
  }
  want += "]\n";
  writer.EndRow();
  writer.EndTable();
  writer.Finish();
  const std::string document = out.str();
  const std::size_t rows = document.find("\"rows\": [\n");
  ASSERT_NE(rows, std::string::npos);
  EXPECT_EQ(document.substr(rows + 10, want.size()), want);
  EXPECT_NE(want.find("\"invalid-date:"), std::string::npos);
  EXPECT_NE(want.find("\"1899-12-29T06:00:00\""), std::string::npos);
}

// The whole document of one table "big" with one memo column "t", whose
// rows stand as `rows` (each on its line, as the writer puts them).
std::string BigMemoTableDocument(const std::string& rows) {
  return "{\n  \"format\": \"jetcheck-canonical-1\",\n  \"tables\": [\n    {\n"
         "      \"name\": \"big\",\n      \"columns\": [\n"
         "        {\"name\": \"t\", \"type\": \"memo\"}\n      ],\n"
         "      \"rows\": [\n" +
         rows + "      ]\n    }\n  ]\n}\n";
}

// A value larger than the whole buffer (every byte of it escaped) goes out
// whole, between the rows before and after it.
TEST(Canonical, DocumentValueLargerThanItsBuffer) {
  std::ostringstream out;
  DocumentWriter writer(out);
  const std::vector<ColumnHeading> columns = {{"t", jet::ColumnType::Memo}};
  writer.BeginTable("big", columns);
  const std::string huge(100000, '\x01');
  for (const std::string& text : {std::string("before"), huge, std::string("after")}) {
    writer.BeginRow();
    writer.Field(jet::ColumnType::Memo, jet::Value(text));
    writer.EndRow();
  }
  writer.EndTable();
  writer.Finish();
  std::string escaped;
  for (std::size_t i = 0; i < huge.size(); ++i) escaped += "\\u0001";
  const std::string rows =
      "        [\"before\"],\n        [\"" + escaped + "\"],\n        [\"after\"]\n";
  EXPECT_EQ(out.str(), BigMemoTableDocument(rows));
}

// The rows of a one-column table written by `write`, as the document holds them.
template <typename WriteRows>
std::string RowsOf(jet::ColumnType type, WriteRows write) {
  std::ostringstream out;
  DocumentWriter writer(out);
  const std::vector<ColumnHeading> columns = {{"t", type}};
  writer.BeginTable("t", columns);
  write(writer);
  writer.EndTable();
  writer.Finish();
  return out.str();
}

// A text field written from its stored bytes reads the same as one written
// from its decoded value: both stored forms, escapes at every place of short
// texts and of ones past a word, characters outside ASCII, a null, and a text
// larger than the buffer that needs escapes.
TEST(Canonical, DocumentTextFromStoredBytes) {
  std::vector<std::u16string> texts = {u"",
                                       u"x",
                                       u"漢字 and \"quotes\"",
                                       u"\U0001F600 emoji",
                                       u"caf\u00E9 \"\b\f\n\r\t\x7f\x1f\\ past a word \u00FF",
                                       std::u16string(200000, u'\x01'),
                                       std::u16string(300000, u'y') + u"\n"};
  for (std::size_t length = 1; length <= 20; ++length)
    for (std::size_t at = 0; at <= length; ++at) {  // at == length: no escape
      std::u16string text(length, u'a');
      if (at < length) text[at] = at % 2 == 0 ? u'\\' : u'\x1f';
      texts.push_back(text);
    }
  for (const bool compressible : {false, true}) {
    const auto stored = [&](const std::u16string& text) {
      return jet::EncodeStoredText(text, compressible);
    };
    const std::string fromBytes = RowsOf(jet::ColumnType::Memo, [&](DocumentWriter& writer) {
      for (const auto& text : texts) {
        const std::vector<std::uint8_t> bytes = stored(text);
        writer.BeginRow();
        writer.TextField(jet::ByteSpan(bytes));
        writer.NullField();
        writer.EndRow();
      }
    });
    const std::string fromValues = RowsOf(jet::ColumnType::Memo, [&](DocumentWriter& writer) {
      for (const auto& text : texts) {
        writer.BeginRow();
        writer.Field(jet::ColumnType::Memo, jet::Value(jet::DecodeJetText(stored(text))));
        writer.Field(jet::ColumnType::Memo, jet::Value());
        writer.EndRow();
      }
    });
    EXPECT_EQ(fromBytes, fromValues) << (compressible ? "compressed" : "plain");
    EXPECT_NE(fromBytes.find("[\"aa\\\\a\", null]"), std::string::npos);
    EXPECT_NE(fromBytes.find("[\"a\\u001fa\", null]"), std::string::npos);
  }
}

// Tables as the writer is given them, in name order; an empty one, one of
// one row with a null and a text, one of two rows.
TEST(Canonical, Document) {
  std::ostringstream out;
  DocumentWriter writer(out);
  const auto table = [&](const std::string& name, const std::vector<ColumnHeading>& columns,
                         const std::vector<std::vector<jet::Value>>& rows) {
    writer.BeginTable(name, columns);
    for (const auto& row : rows) {
      writer.BeginRow();
      for (size_t i = 0; i < row.size(); ++i) writer.Field(columns[i].type, row[i]);
      writer.EndRow();
    }
    writer.EndTable();
  };
  const std::vector<std::string> names = SortedByName({"b", "B", "a"});
  ASSERT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
  table("B", {}, {});
  table("a", {{"y", jet::ColumnType::Text}, {"z", jet::ColumnType::Memo}},
        {{jet::Value(std::string("q")), jet::Value()}});
  table("b", {{"x", jet::ColumnType::Long}},
        {{jet::Value(std::int32_t{1})}, {jet::Value(std::int32_t{2})}});
  writer.Finish();
  EXPECT_EQ(out.str(),
            "{\n"
            "  \"format\": \"jetcheck-canonical-1\",\n"
            "  \"tables\": [\n"
            "    {\n      \"name\": \"B\",\n      \"columns\": [\n      ],\n      \"rows\": [\n"
            "      ]\n    },\n"
            "    {\n      \"name\": \"a\",\n      \"columns\": [\n"
            "        {\"name\": \"y\", \"type\": \"text\"},\n"
            "        {\"name\": \"z\", \"type\": \"memo\"}\n"
            "      ],\n      \"rows\": [\n        [\"q\", null]\n      ]\n    },\n"
            "    {\n      \"name\": \"b\",\n      \"columns\": [\n"
            "        {\"name\": \"x\", \"type\": \"long\"}\n"
            "      ],\n      \"rows\": [\n        [1],\n        [2]\n      ]\n    }\n"
            "  ]\n}\n");
}

// A long table goes out while it is written, not at the end, and the pieces
// join into the same document; no tables is an empty list.
TEST(Canonical, DocumentStreams) {
  std::ostringstream out;
  DocumentWriter writer(out);
  const std::vector<ColumnHeading> columns = {{"t", jet::ColumnType::Memo}};
  writer.BeginTable("big", columns);
  const jet::Value text(std::string(1000, 'x'));
  for (int i = 0; i < 1000; ++i) {
    writer.BeginRow();
    writer.Field(jet::ColumnType::Memo, text);
    writer.EndRow();
  }
  EXPECT_GT(out.str().size(), 0u);
  writer.EndTable();
  writer.Finish();
  const std::string row = "        [\"" + std::string(1000, 'x') + "\"]";
  std::string rows;
  for (int i = 0; i < 1000; ++i) rows += row + (i + 1 < 1000 ? ",\n" : "\n");
  EXPECT_EQ(out.str(), BigMemoTableDocument(rows));

  std::ostringstream none;
  DocumentWriter empty(none);
  empty.Finish();
  EXPECT_EQ(none.str(), "{\n  \"format\": \"jetcheck-canonical-1\",\n  \"tables\": [\n  ]\n}\n");
}

}  // namespace
}  // namespace vorenta::udbtool::canon
