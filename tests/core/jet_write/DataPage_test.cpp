// A row deleted from a data page in place leaves the page byte for byte as
// a repack of its rows does, for every slot of pages of rows of many sizes,
// moved rows and pointers among them; a page laid out otherwise (a deleted
// slot whose offset lies outside the row area, as Jet may leave one) is
// repacked as before.

#include "storage/jet/DataPage.h"

#include <gtest/gtest.h>

#include <vector>

#include "storage/jet/Coding.h"
#include "storage/jet/Format.h"

namespace vorenta::jet::testing {
namespace {

using Page = std::vector<std::uint8_t>;

Page PageOfRows(const std::vector<std::size_t>& sizes) {
  Page page(kPageSize);
  datapage::Init(page.data(), 42);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::vector<std::uint8_t> row(sizes[i], static_cast<std::uint8_t>(0x30 + i));
    const std::uint16_t flags = i % 5 == 3   ? format::kRowFlagMoved
                                : i % 5 == 4 ? format::kRowFlagOverflow
                                             : 0;
    datapage::AddRow("t.mdb", page.data(), row, flags, 9);
  }
  return page;
}

// What the delete wrote before it was done in place: the page repacked.
Page Repacked(Page page, std::uint16_t slot) {
  datapage::ReplaceRow("t.mdb", page.data(), slot, {}, format::kRowFlagDeleted, 9);
  return page;
}

TEST(DataPageDeleteTest, InPlaceIsWhatARepackWrites) {
  const std::vector<std::vector<std::size_t>> layouts = {
      {10}, {4, 4}, {300, 12, 4, 900, 1, 77, 250}, std::vector<std::size_t>(60, 60)};
  for (const auto& sizes : layouts)
    for (std::uint16_t slot = 0; slot < sizes.size(); ++slot) {
      SCOPED_TRACE(::testing::Message() << sizes.size() << " rows, slot " << slot);
      Page page = PageOfRows(sizes);
      // A slot deleted before, its bytes gone, among the rows.
      if (sizes.size() > 2 && slot != 1) page = Repacked(page, 1);
      const Page expected = Repacked(page, slot);
      datapage::DeleteRow("t.mdb", page.data(), slot, 9);
      EXPECT_EQ(page, expected);
      EXPECT_EQ(datapage::FreeSpace(page.data()),
                datapage::ComputeFreeSpace("t.mdb", page.data(), 9));
    }
}

TEST(DataPageDeleteTest, APageLaidOutOtherwiseIsRepacked) {
  Page page = PageOfRows({100, 200, 300});
  // The last slot deleted, its offset pointing into the slot table.
  Put16(page.data(), format::kDataRowTableOffset + 4,
        static_cast<std::uint32_t>(format::kRowFlagDeleted | 2));
  const Page expected = Repacked(page, 0);
  datapage::DeleteRow("t.mdb", page.data(), 0, 9);
  EXPECT_EQ(page, expected);
  EXPECT_EQ(datapage::ReadSlot("t.mdb", page.data(), 2, 9).Size(), 0u);
}

}  // namespace
}  // namespace vorenta::jet::testing
