#include "storage/jet/UsageMapRead.h"

#include <string>

#include "storage/jet/DataPageRead.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {
namespace {

// Appends the pages of `bitmap` (bit k = page first + k).
void AddPages(const PageSource& file, std::uint32_t mapPage, ByteSpan bitmap, std::uint64_t first,
              std::string_view what, std::vector<std::uint32_t>& pages) {
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    const std::uint8_t byte = bitmap[i];
    if (byte == 0) continue;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((byte & (1u << bit)) == 0) continue;
      const std::uint64_t page = first + i * 8 + bit;
      if (page >= file.PageCount())
        ThrowCorrupt(file.Name(), mapPage,
                     std::string(what) + " lists page " + std::to_string(page) +
                         ", past the end of the file (" + std::to_string(file.PageCount()) +
                         " pages)");
      pages.push_back(static_cast<std::uint32_t>(page));
    }
  }
}

}  // namespace

std::vector<std::uint32_t> DecodeUsageMap(const PageSource& file, std::uint32_t pointer,
                                          std::string_view what) {
  const RowData row = FindRow(file, pointer, what);
  const ByteSpan map = row.Data();
  std::vector<std::uint32_t> pages;
  if (map.empty()) ThrowCorrupt(file.Name(), row.pageNumber, std::string(what) + " is empty");
  switch (map[0]) {
    case format::kMapInline: {
      if (map.size() < format::kMapInlineBitmapOffset)
        ThrowCorrupt(file.Name(), row.pageNumber, std::string(what) + " is cut short");
      const std::uint32_t start = Get32(map, format::kMapInlineStartOffset);
      AddPages(file, row.pageNumber, map.subspan(format::kMapInlineBitmapOffset), start, what,
               pages);
      break;
    }
    case format::kMapReference: {
      const std::size_t count = (map.size() - format::kMapReferencePagesOffset) / 4;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t mapPage = Get32(map, format::kMapReferencePagesOffset + 4 * i);
        if (mapPage == 0) continue;
        const std::string who = std::string(what) + " (bitmap page)";
        const PageRef bits = file.Read(mapPage, who.c_str());
        if ((*bits)[0] != format::kPageUsageMap)
          ThrowCorrupt(file.Name(), mapPage,
                       std::string(what) + " uses this page as a usage-map page, but its type is " +
                           std::to_string((*bits)[0]));
        AddPages(file, mapPage, ByteSpan(*bits).subspan(format::kMapPageBitmapOffset),
                 static_cast<std::uint64_t>(i) * format::kMapPageBits, what, pages);
      }
      break;
    }
    default:
      ThrowCorrupt(file.Name(), row.pageNumber,
                   std::string(what) + " has unknown map type " + std::to_string(map[0]));
  }
  return pages;
}

}  // namespace vorenta::jet
