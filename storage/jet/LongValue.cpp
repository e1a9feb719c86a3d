#include "storage/jet/LongValue.h"

#include <string>
#include <unordered_set>

#include "storage/jet/DataPageRead.h"
#include "storage/jet/Format.h"
#include "storage/jet/JetError.h"

namespace vorenta::jet {

Bytes ReadLongValue(const PageSource& file, std::uint32_t rowPage, ByteSpan field,
                    std::string_view what) {
  const std::string who = std::string(what);
  if (field.size() < format::kLongValueHeaderSize)
    ThrowCorrupt(file.Name(), rowPage,
                 who + " holds " + std::to_string(field.size()) +
                     " bytes, less than a long-value field (12)");
  const std::uint32_t word = Get32(field, 0);
  const std::size_t length = word & format::kLongValueLengthMask;
  const std::uint32_t kind = word & ~format::kLongValueLengthMask;
  if (length == 0) return {};
  if (length > static_cast<std::uint64_t>(file.PageCount()) * kPageSize)
    ThrowCorrupt(file.Name(), rowPage,
                 who + " claims " + std::to_string(length) + " bytes, more than the file holds");
  const std::uint32_t pointer = Get32(field, format::kLongValuePointerOffset);

  if (kind == format::kLongValueInline) {
    const ByteSpan data = field.subspan(format::kLongValueHeaderSize);
    if (length > data.size())
      ThrowCorrupt(file.Name(), rowPage,
                   who + " claims " + std::to_string(length) + " inline bytes but the row holds " +
                       std::to_string(data.size()));
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
  }
  if (kind == format::kLongValueSingleRow) {
    const RowData row = FindRow(file, pointer, who);
    const ByteSpan data = row.Data();
    if (length > data.size())
      ThrowCorrupt(file.Name(), row.pageNumber,
                   who + " claims " + std::to_string(length) + " bytes but its LVAL row holds " +
                       std::to_string(data.size()));
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
  }
  if (kind != 0)
    ThrowCorrupt(file.Name(), rowPage, who + " has an unknown long-value storage kind");

  Bytes out;
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t next = pointer; out.size() < length;) {
    if (next == 0)
      ThrowCorrupt(file.Name(), rowPage,
                   who + ": its LVAL chain ends after " + std::to_string(out.size()) + " of " +
                       std::to_string(length) + " bytes");
    if (!seen.insert(next).second)
      ThrowCorrupt(file.Name(), PointerPage(next),
                   who + ": its LVAL chain comes back to row " + std::to_string(PointerRow(next)) +
                       " (a loop)");
    const RowData row = FindRow(file, next, who);
    const ByteSpan data = row.Data();
    if (data.size() <= format::kLongValueChainLinkSize)
      ThrowCorrupt(file.Name(), row.pageNumber,
                   who + ": LVAL chain row " + std::to_string(PointerRow(next)) + " holds no data");
    next = Get32(data, 0);
    const ByteSpan chunk = data.subspan(format::kLongValueChainLinkSize);
    const std::size_t take = std::min(chunk.size(), length - out.size());
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

}  // namespace vorenta::jet
