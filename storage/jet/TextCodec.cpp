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

}  // namespace vorenta::jet
