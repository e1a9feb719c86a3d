#include "storage/jet/TextCodec.h"

#include "storage/jet/Format.h"
#include "text/Unicode.h"

namespace vorenta::jet {

std::u16string DecodeJetText16(ByteSpan bytes) {
  std::u16string out;
  const bool compressed = bytes.size() > 2 && bytes[0] == format::kCompressedTextMark[0] &&
                          bytes[1] == format::kCompressedTextMark[1];
  if (!compressed) {
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      out += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    return out;
  }
  out.reserve(bytes.size());
  bool oneByte = true;
  std::size_t i = 2;
  while (i < bytes.size()) {
    if (bytes[i] == 0) {
      oneByte = !oneByte;
      ++i;
    } else if (oneByte) {
      out += static_cast<char16_t>(bytes[i]);
      ++i;
    } else if (i + 1 < bytes.size()) {
      out += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
      i += 2;
    } else {
      break;
    }
  }
  return out;
}

std::string DecodeJetText(ByteSpan bytes) { return text::Utf16ToUtf8(DecodeJetText16(bytes)); }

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
