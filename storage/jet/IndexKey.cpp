#include "storage/jet/IndexKey.h"

#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/TextCodec.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

constexpr std::uint8_t kAscending = 0x7F;
constexpr std::uint8_t kNullAscending = 0x00;

// General sort order: codes of the letters a..z (either case).
constexpr std::uint8_t kLetterCodes[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                           0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                           0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};

bool AppendGeneralCode(std::vector<std::uint8_t>& out, char16_t c) {
  if (c >= u'a' && c <= u'z')
    out.push_back(kLetterCodes[c - u'a']);
  else if (c >= u'A' && c <= u'Z')
    out.push_back(kLetterCodes[c - u'A']);
  else if (c >= u'0' && c <= u'9')
    out.push_back(static_cast<std::uint8_t>(0x36 + 2 * (c - u'0')));
  else if (c == u' ')
    out.push_back(0x07);
  else if (c == u'_')
    out.insert(out.end(), {0x2B, 0x03});
  else if (c == u'~')
    out.insert(out.end(), {0x2B, 0x0F});
  else
    return false;
  return true;
}

}  // namespace

bool CanIndexColumn(const Column& c) {
  if (c.type == ColumnType::Long) return true;
  return c.type == ColumnType::Text && c.sortOrder == kGeneralSortOrder && c.sortOrderVersion == 0;
}

std::vector<std::uint8_t> GeneralTextKey(const std::u16string& text) {
  std::vector<std::uint8_t> out;
  for (char16_t c : text)
    if (!AppendGeneralCode(out, c))
      throw JetError(ErrorKind::Unsupported,
                     "The engine cannot write an index key for the text '" +
                         text::Utf16ToUtf8(text) +
                         "': only letters, digits, space, '_' and '~' have index codes here.");
  out.push_back(0x01);
  out.push_back(0x00);
  return out;
}

std::vector<std::uint8_t> EncodeKeyColumn(const Column& c, const StoredField& field,
                                          bool ascending) {
  std::vector<std::uint8_t> out;
  if (!field) {
    out.push_back(ascending ? kNullAscending : 0xFF);
    return out;
  }
  out.push_back(kAscending);
  if (c.type == ColumnType::Long) {
    Append32BE(out, Get32(field->data(), 0) ^ 0x80000000u);
  } else if (CanIndexColumn(c)) {
    const auto key = GeneralTextKey(DecodeJetText16(*field));
    out.insert(out.end(), key.begin(), key.end());
  } else {
    throw JetError(ErrorKind::Unsupported,
                   "The engine cannot write index keys for column '" + c.name + "'.");
  }
  if (!ascending)
    for (auto& b : out) b = static_cast<std::uint8_t>(~b);
  return out;
}

}  // namespace vorenta::jet
