#pragma once
// The text form of a field, as a query's Fields(i).AsString gives it: numbers
// in decimal, yes/no as "True"/"False", dates as "YYYY-MM-DD" with
// " HH:MM:SS" when the time of day is not midnight, null as the empty text.

#include <optional>
#include <string>

#include "storage/jet/Value.h"

namespace vorenta::sql {

std::string FieldText(const jet::Value& value);

// The same value as a number, if it is one (whole, real, currency, decimal,
// yes/no as -1/0 the way Jet counts True); for comparisons.
std::optional<double> FieldNumber(const jet::Value& value);

}  // namespace vorenta::sql
