#include "storage/jet/TextStorage.h"

namespace vorenta::jet {
namespace {

constexpr std::size_t kMaxCompressedChars = 1024;

}  // namespace

std::vector<std::uint8_t> EncodeStoredText(const std::u16string& utf16, bool compressible) {
  std::vector<std::uint8_t> plain;
  plain.reserve(utf16.size() * 2);
  bool canCompress = compressible && utf16.size() <= kMaxCompressedChars;
  for (char16_t c : utf16) {
    plain.push_back(static_cast<std::uint8_t>(c & 0xFF));
    plain.push_back(static_cast<std::uint8_t>(c >> 8));
    if ((c & 0xFF) == 0) canCompress = false;
  }
  if (!canCompress) return plain;
  std::vector<std::uint8_t> packed = {0xFF, 0xFE};
  bool oneByte = true;
  for (char16_t c : utf16) {
    const bool wantOne = (c >> 8) == 0;
    if (wantOne != oneByte) {
      packed.push_back(0x00);
      oneByte = wantOne;
    }
    packed.push_back(static_cast<std::uint8_t>(c & 0xFF));
    if (!oneByte) packed.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return packed.size() < plain.size() ? packed : plain;
}

}  // namespace vorenta::jet
