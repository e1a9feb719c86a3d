// libFuzzer target: the category file codec on any bytes. Parsing never
// fails; what it gives is written back and read again unchanged, item for
// item, whenever GBK can hold every item (otherwise after the one lossy
// pass, which turns what GBK cannot hold into '?').

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "records/CategoryFile.h"
#include "text/Gbk.h"

namespace {

using namespace vorenta;

bool GbkHoldsAll(const std::vector<std::string>& items) {
  for (const std::string& item : items)
    if (text::GbkToUtf8(text::Utf8ToGbk(item)) != item) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> items = records::ParseCategoryText(bytes);
  const std::vector<std::string> again =
      records::ParseCategoryText(records::FormatCategoryText(items));
  if (GbkHoldsAll(items)) fuzz::Require(again == items, "a saved list reads back as it was");
  fuzz::Require(again.size() == items.size(), "saving keeps every item");
  fuzz::Require(records::ParseCategoryText(records::FormatCategoryText(again)) == again,
                "a list read back once is stable");
  return 0;
}
