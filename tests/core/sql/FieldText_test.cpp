#include "storage/sql/FieldText.h"

#include <gtest/gtest.h>

namespace vorenta::sql {
namespace {

TEST(FieldText, EveryTypeAsTheGridShowsIt) {
  struct Case {
    jet::Value value;
    const char* text;
  };
  const Case cases[] = {
      {jet::Value(), ""},
      {jet::Value(true), "True"},
      {jet::Value(false), "False"},
      {jet::Value(std::uint8_t{255}), "255"},
      {jet::Value(std::int16_t{-32768}), "-32768"},
      {jet::Value(std::int32_t{2147483647}), "2147483647"},
      {jet::Value(jet::Currency{123450}), "12.345"},
      {jet::Value(jet::Currency{-10000}), "-1"},
      {jet::Value(jet::Currency{-5}), "-0.0005"},
      {jet::Value(1.5f), "1.5"},
      {jet::Value(0.1), "0.1"},
      {jet::Value(1e20), "1e+20"},
      {jet::Value(3.4028235e38f), "3.402823e+38"},
      {jet::Value(1.0 / 3), "0.333333333333333"},
      {jet::Value(-0.0), "-0"},
      {jet::Value(jet::DateTime{5e6}), "5000000"},  // past the calendar: the number
      {jet::Value(jet::DateTime{-693593}), "0001-01-01"},
      {jet::Value(jet::DateTime{-700000}), "-017-06-18"},  // as printf pads it
      {jet::Value(jet::DateTime{0}), "1899-12-30"},
      {jet::Value(jet::DateTime{36526.5}), "2000-01-01 12:00:00"},
      {jet::Value(jet::DateTime{-1.25}), "1899-12-29 06:00:00"},  // the fraction runs forward
      {jet::Value(jet::DateTime{2.0 - 1e-9}), "1900-01-01"},      // rounds up to midnight
      {jet::Value(jet::DateTime{2958465}), "9999-12-31"},
      {jet::Value(std::string("张三")), "张三"},
      {jet::Value(jet::Bytes{0x00, 0xAB}), "0x00AB"},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldText(c.value), c.text) << c.text;
}

TEST(FieldText, NumbersForComparison) {
  EXPECT_EQ(FieldNumber(jet::Value(true)), -1.0);
  EXPECT_EQ(FieldNumber(jet::Value(jet::Currency{25000})), 2.5);
  EXPECT_EQ(FieldNumber(jet::Value(std::string("3"))), std::nullopt);  // texts are not numbers
  EXPECT_EQ(FieldNumber(jet::Value()), std::nullopt);
}

}  // namespace
}  // namespace vorenta::sql
