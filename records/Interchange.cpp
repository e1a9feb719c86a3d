#include "records/Interchange.h"

#include <algorithm>

#include "text/Gbk.h"
#include "text/Unicode.h"

namespace vorenta::records {
namespace {

// The length of the well-formed UTF-8 sequence at `s[i]`, 0 if there is none
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char b = byte(0);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
  return n;
}

// Chinese, Japanese and Korean scripts: the ideographs with their
// extensions and compatibility forms, kana, and hangul.
bool IsCjk(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF65 && c <= 0xFF9F) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

bool HoldsCjk(std::string_view s) {
  const std::u16string wide = text::Utf8ToUtf16(s);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    if (IsCjk(c)) return true;
  }
  return false;
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  return text;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

std::size_t CountOf(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

}  // namespace

std::optional<std::string> FromGbkFamily(GbkFamily set, std::string_view bytes) {
  // The decoders put U+FFFD for a byte they cannot read and go on, so the
  // text then holds more of them than the bytes spell out (GBK has none;
  // GB18030 spells it 84 31 A4 37).
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text = set == GbkFamily::kGbk ? text::GbkToUtf8(bytes) : text::Gb18030ToUtf8(bytes);
  const std::size_t spelled = set == GbkFamily::kGbk ? 0 : CountOf(bytes, "\x84\x31\xA4\x37");
  if (CountOf(text, kReplacement) > spelled) return std::nullopt;
  return text;
}

std::string WithWindowsLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool LineReader::Fill() {
  if (ended_) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  char piece[65536];
  const std::size_t n = source_.Read(piece, sizeof piece);
  if (n == 0) {
    ended_ = true;
    return false;
  }
  buffer_.append(piece, n);
  return true;
}

bool LineReader::Next(PhysicalLine& line) {
  std::size_t searched = pos_;
  std::size_t at;
  // A break that ends the piece read may go on in the next one (CR, then
  // LF), so the line is taken once two more bytes are there or the source
  // has ended.
  while ((at = buffer_.find_first_of("\r\n", searched)) == std::string::npos ||
         (buffer_[at] == '\r' && at + 2 >= buffer_.size() && !ended_)) {
    const std::size_t offset = (at == std::string::npos ? buffer_.size() : at) - pos_;
    if (!Fill()) break;
    searched = pos_ + offset;
  }
  if (pos_ == buffer_.size() && ended_) return false;
  if (number_ == 0 && std::string_view(buffer_).substr(pos_).starts_with(kUtf8ByteOrderMark)) {
    pos_ += kUtf8ByteOrderMark.size();
    byteOrderMark_ = true;
  }
  // UTF-16 ("Unicode text", as spreadsheets call it) would pass for a legacy
  // code page and be stored garbled; its lines cannot even be told apart here.
  const std::string_view start = std::string_view(buffer_).substr(pos_, 2);
  if (number_ == 0 && (start == "\xFF\xFE" || start == "\xFE\xFF"))
    throw FormatError(1, "the file is UTF-16 text, which is not read (save it as UTF-8)");
  at = std::min(buffer_.find_first_of("\r\n", pos_), buffer_.size());
  line.text.assign(buffer_, pos_, at - pos_);
  const std::string_view rest = std::string_view(buffer_).substr(at);
  line.end = rest.starts_with("\r\r\n") ? "\r\r\n"
             : rest.starts_with("\r\n") ? "\r\n"
             : rest.starts_with("\r")   ? "\r"
             : rest.starts_with("\n")   ? "\n"
                                        : "";
  line.number = ++number_;
  pos_ = at + line.end.size();
  return true;
}

std::string PersonName(std::string_view family, std::string_view given) {
  if (family.empty() || given.empty()) return std::string(family.empty() ? given : family);
  if (HoldsCjk(family) || HoldsCjk(given)) return std::string(family) + std::string(given);
  return std::string(given) + " " + std::string(family);
}

void RecordAssembler::Add(Column column, std::string_view value, std::size_t line) {
  std::string text = WithWindowsLineBreaks(value);
  Values& values = values_[static_cast<std::size_t>(column)];
  if (text.empty() ||
      std::find(values.texts.begin(), values.texts.end(), text) != values.texts.end())
    return;
  if (values.texts.empty()) values.line = line;
  values.texts.push_back(std::move(text));
}

void RecordAssembler::AddAddress(std::string_view address, std::size_t line, bool preferred) {
  if (!address.empty()) addresses_.push_back({WithWindowsLineBreaks(address), line, preferred});
}

void RecordAssembler::OfferName(NameSource source, std::string_view name, std::size_t line) {
  Name& n = names_[static_cast<std::size_t>(source)];
  if (n.text.empty() && !name.empty()) n = {WithWindowsLineBreaks(name), line};
}

ParsedRecord RecordAssembler::Build(std::size_t line) const {
  ParsedRecord parsed;
  parsed.line = line;
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    std::string& field = parsed.record.fields[c];
    for (const std::string& t : values_[c].texts) {
      if (!field.empty()) field += static_cast<Column>(c) == Column::BeiZhu ? "\r\n" : ", ";
      field += t;
    }
    parsed.fieldLines[c] = values_[c].line;
  }
  const auto set = [&](Column c, const std::string& text, std::size_t from) {
    parsed.record[c] = text;
    parsed.fieldLines[static_cast<std::size_t>(c)] = from;
  };
  if (!addresses_.empty()) {
    const auto preferred = std::find_if(addresses_.begin(), addresses_.end(),
                                        [](const Address& a) { return a.preferred; });
    const Address& chosen = preferred != addresses_.end() ? *preferred : addresses_.front();
    set(Column::DiZhi, chosen.text, chosen.line);
    std::string& notes = parsed.record[Column::BeiZhu];
    for (const Address& a : addresses_) {
      if (&a == &chosen || a.text == chosen.text) continue;
      if (notes.empty()) parsed.fieldLines[static_cast<std::size_t>(Column::BeiZhu)] = a.line;
      notes += (notes.empty() ? "" : "\r\n") + std::string("地址: ") + a.text;
    }
  }
  if (parsed.record[Column::XingMing].empty()) {
    const auto name =
        std::find_if(names_.begin(), names_.end(), [](const Name& n) { return !n.text.empty(); });
    if (name != names_.end()) set(Column::XingMing, name->text, name->line);
  }
  return parsed;
}

std::optional<std::string> TooLongProblem(const ParsedRecord& parsed, const FieldLimits& limits) {
  for (std::size_t c = 0; c < kColumnCount; ++c) {
    const std::size_t length = text::Utf8ToUtf16(parsed.record.fields[c]).size();
    if (limits[c] == 0 || length <= limits[c]) continue;
    const std::size_t line = parsed.fieldLines[c] != 0 ? parsed.fieldLines[c] : parsed.line;
    return "第" + std::to_string(line) + "行: " + std::string(kRecordColumns[c]) + "太长(" +
           std::to_string(length) + "个字符), 最多" + std::to_string(limits[c]) + "个字符.";
  }
  return std::nullopt;
}

}  // namespace vorenta::records
