// A row replaced or deleted on a data page in place leaves the page byte for
// byte as the rows laid out afresh do (every row from the page's end down in
// slot order, the room below them cleared), for every slot of pages of rows
// of many sizes, moved rows and pointers among them, and for new rows
// shorter, as long and longer; a page laid out otherwise (a deleted slot
// whose offset lies outside the row area, as Jet may leave one) is laid out
// afresh.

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

// The page with slot `slot` holding `row` under `flags`, its rows laid out
// afresh from what the slots read.
Page LaidOutAfresh(const Page& page, std::uint16_t slot, const std::vector<std::uint8_t>& row,
                   std::uint16_t flags) {
  const std::uint16_t count = datapage::SlotCount("t.mdb", page.data(), 9);
  Page out(kPageSize, 0);
  std::copy(page.begin(), page.begin() + format::kDataRowTableOffset, out.begin());
  std::size_t end = kPageSize;
  for (std::uint16_t i = 0; i < count; ++i) {
    const datapage::Slot s = datapage::ReadSlot("t.mdb", page.data(), i, 9);
    const auto bytes = datapage::RowBytes(page.data(), s);
    const std::vector<std::uint8_t> kept =
        i == slot ? row : std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    end -= kept.size();
    std::copy(kept.begin(), kept.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
    Put16(out.data(), format::kDataRowTableOffset + 2u * i,
          static_cast<std::uint32_t>(end | (i == slot ? flags : s.flags)));
  }
  Put16(out.data(), 2, static_cast<std::uint32_t>(end - format::kDataRowTableOffset - 2u * count));
  return out;
}

TEST(DataPageInPlaceTest, ReplacingOrDeletingARowLaysThePageOutAsAfresh) {
  const std::vector<std::vector<std::size_t>> layouts = {
      {10}, {4, 4}, {300, 12, 4, 900, 1, 77, 250}, std::vector<std::size_t>(60, 60)};
  for (const auto& sizes : layouts)
    for (std::uint16_t slot = 0; slot < sizes.size(); ++slot)
      for (const std::size_t size :
           {std::size_t{0}, sizes[slot] / 2, sizes[slot], sizes[slot] + 9}) {
        SCOPED_TRACE(::testing::Message()
                     << sizes.size() << " rows, slot " << slot << ", new size " << size);
        Page page = PageOfRows(sizes);
        // A slot deleted before, its bytes gone, among the rows.
        if (sizes.size() > 2 && slot != 1) datapage::DeleteRow("t.mdb", page.data(), 1, 9);
        const std::vector<std::uint8_t> row(size, 0xEE);
        const std::uint16_t flags = size == 0 ? format::kRowFlagDeleted : 0;
        const Page expected = LaidOutAfresh(page, slot, row, flags);
        if (size == 0)
          datapage::DeleteRow("t.mdb", page.data(), slot, 9);
        else
          datapage::ReplaceRow("t.mdb", page.data(), slot, row, flags, 9);
        EXPECT_EQ(page, expected);
        EXPECT_EQ(datapage::FreeSpace(page.data()),
                  datapage::ComputeFreeSpace("t.mdb", page.data(), 9));
      }
}

TEST(DataPageInPlaceTest, APageLaidOutOtherwiseIsLaidOutAfresh) {
  Page page = PageOfRows({100, 200, 300});
  // The last slot deleted, its offset pointing into the slot table.
  Put16(page.data(), format::kDataRowTableOffset + 4,
        static_cast<std::uint32_t>(format::kRowFlagDeleted | 2));
  const Page expected = LaidOutAfresh(page, 0, {}, format::kRowFlagDeleted);
  datapage::DeleteRow("t.mdb", page.data(), 0, 9);
  EXPECT_EQ(page, expected);
  EXPECT_EQ(datapage::ReadSlot("t.mdb", page.data(), 2, 9).Size(), 0u);
}

}  // namespace
}  // namespace vorenta::jet::testing
