#include "records/VCard.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "text/Gbk.h"

namespace vorenta::records {
namespace {

constexpr std::size_t kMaxLineOctets = 75;  // excluding the CR LF
constexpr std::string_view kQqScheme = "x-apple:";

// ---- Writing ----------------------------------------------------------------

// Text escaping, for every value: a URI (URL, IMPP) may hold a comma or a
// semicolon too, and readers split an unescaped one there as well.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' || c == ',' || c == ';') {
      out += '\\';
      out += c;
    } else if (c == '\r' || c == '\n') {
      out += "\\n";  // CR LF is one line break
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// The octets that must stay on one physical line from `i`: an escape pair, or
// one UTF-8 character with its continuation bytes.
std::size_t UnbreakableLength(std::string_view line, std::size_t i) {
  if (line[i] == '\\' && i + 1 < line.size()) return 2;
  std::size_t n = 1;
  while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// One content line, folded: each physical line at most 75 octets, a
// continuation line starting with one space.
void AppendFolded(std::string& out, std::string_view line) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = UnbreakableLength(line, i);
    if (width + n > kMaxLineOctets) {
      out += "\r\n ";
      width = 1;
    }
    out.append(line.substr(i, n));
    width += n;
    i += n;
  }
  out += "\r\n";
}

// ---- Reading ----------------------------------------------------------------

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return AsciiUpper(c); });
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

bool StartsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

struct LogicalLine {
  std::size_t line;  // its first physical line
  std::string text;
};

// Whether `line` is a quoted-printable value (vCard 2.1) that goes on in the
// next physical line: its last character is the soft break '='.
bool EndsInSoftBreak(std::string_view line) {
  return line.ends_with('=') &&
         AsciiUpper(line.substr(0, line.find(':'))).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Splits at CR LF, CR or LF and joins each line that starts with a space or a
// tab, less that one character, onto the line before it, and the line after
// a quoted-printable soft break, less the break.
std::vector<LogicalLine> Unfold(std::string_view text) {
  std::vector<LogicalLine> lines;
  std::size_t number = 0;
  bool softBreak = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    const std::string_view physical = text.substr(pos, end - pos);
    ++number;
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    if (softBreak) {
      lines.back().text.pop_back();
      lines.back().text += physical;
    } else if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t') && !lines.empty()) {
      lines.back().text += physical.substr(1);
    } else {
      lines.push_back({number, std::string(physical)});
    }
    softBreak = EndsInSoftBreak(lines.back().text);
  }
  return lines;
}

struct ContentLine {
  std::string name;  // upper case, without its group
  std::vector<std::pair<std::string, std::vector<std::string>>> params;  // name upper case
  std::string value;                                                     // still escaped

  // The values of every parameter `name`, together.
  std::vector<std::string> Param(std::string_view param) const {
    std::vector<std::string> out;
    for (const auto& [n, values] : params)
      if (n == param) out.insert(out.end(), values.begin(), values.end());
    return out;
  }
  // Whether a parameter `param` lists `wanted`, in a list of its own or in a
  // quoted one (TYPE="work,voice").
  bool ParamHas(std::string_view param, std::string_view wanted) const {
    for (const std::string& v : Param(param)) {
      for (std::size_t start = 0; start <= v.size();) {
        const std::size_t end = std::min(v.find(',', start), v.size());
        if (EqualsIgnoringAsciiCase(std::string_view(v).substr(start, end - start), wanted))
          return true;
        start = end + 1;
      }
    }
    return false;
  }
};

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// One parameter value list from `s[i]`: values separated by ',', each plain
// or in double quotes; stops at ';' or ':' outside quotes.
std::vector<std::string> ParseParamValues(std::string_view s, std::size_t& i, std::size_t line) {
  std::vector<std::string> values(1);
  while (i < s.size() && s[i] != ';' && s[i] != ':') {
    if (s[i] == '"') {
      const std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos)
        throw FormatError(line, "a parameter value's quote is not closed");
      values.back() += s.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (s[i] == ',') {
      values.emplace_back();
      ++i;
    } else {
      values.back() += s[i++];
    }
  }
  return values;
}

// "[group.]NAME *(;PARAM[=VALUES]) : VALUE". A parameter without '=' is
// vCard 2.1's bare type ("TEL;CELL:").
ContentLine ParseContentLine(std::string_view s, std::size_t line) {
  std::size_t i = 0;
  while (i < s.size() && IsNameChar(s[i])) ++i;
  if (i == 0 || i == s.size() || (s[i] != ';' && s[i] != ':'))
    throw FormatError(line, "not a vCard line (NAME:VALUE expected)");
  ContentLine cl;
  const std::string_view name = s.substr(0, i);
  cl.name =
      AsciiUpper(name.substr(name.rfind('.') == std::string_view::npos ? 0 : name.rfind('.') + 1));
  while (i < s.size() && s[i] == ';') {
    const std::size_t start = ++i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    const std::string paramName = AsciiUpper(s.substr(start, i - start));
    if (i < s.size() && s[i] == '=') {
      ++i;
      cl.params.emplace_back(paramName, ParseParamValues(s, i, line));
    } else {
      cl.params.push_back({"TYPE", {paramName}});
    }
  }
  if (i >= s.size() || s[i] != ':')
    throw FormatError(line, "not a vCard line (NAME:VALUE expected)");
  cl.value = s.substr(i + 1);
  return cl;
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char next = s[++i];
    if (next == 'n' || next == 'N')
      out += '\n';
    else if (next == '\\' || next == ',' || next == ';' || next == ':')
      out += next;
    else
      out += {'\\', next};  // not an escape: kept as written
  }
  return out;
}

// The fields of a compound value (N, ADR), split at the semicolons that are
// not escaped, each unescaped.
std::vector<std::string> Components(std::string_view s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] == '\\') {
      ++i;
    } else if (i == s.size() || s[i] == ';') {
      parts.push_back(Unescape(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

// A value whose URI scheme is `tel:` loses it; others are text.
std::string PhoneNumber(const ContentLine& cl) {
  if (StartsWithIgnoringAsciiCase(cl.value, "tel:")) return Unescape(cl.value.substr(4));
  return Unescape(cl.value);
}

Column PhoneColumn(const ContentLine& cl) {
  if (cl.ParamHas("TYPE", "fax")) return Column::ChuanZhen;
  if (cl.ParamHas("TYPE", "cell")) return Column::ShouJi;
  return Column::DianHua;
}

// The QQ number of an IMPP line, if it names QQ: by Apple's service type,
// by a TYPE of QQ, or by a "qq:" scheme.
std::optional<std::string> QqNumber(const ContentLine& cl) {
  const std::string value = Unescape(cl.value);
  const std::size_t colon = value.find(':');
  const std::string scheme = colon == std::string::npos ? "" : value.substr(0, colon);
  if (!cl.ParamHas("X-SERVICE-TYPE", "QQ") && !cl.ParamHas("TYPE", "QQ") &&
      !EqualsIgnoringAsciiCase(scheme, "qq"))
    return std::nullopt;
  return colon == std::string::npos ? value : value.substr(colon + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "=XX" as the byte XX; an '=' before anything else stays as it is.
std::string QuotedPrintableDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsGbkName(std::string_view charset) {
  for (const std::string_view name : {"GBK", "GB2312", "GB18030", "CP936"})
    if (EqualsIgnoringAsciiCase(charset, name)) return true;
  return false;
}

// `cl` with its value as UTF-8 text: vCard 2.1's quoted-printable decoded and
// a Chinese character set converted. Another encoding or character set would
// be stored garbled, and is refused instead.
ContentLine Decoded(const ContentLine& cl, std::size_t line) {
  ContentLine out = cl;
  std::vector<std::string> encodings = cl.Param("ENCODING");
  if (cl.ParamHas("TYPE", "QUOTED-PRINTABLE")) encodings.push_back("QUOTED-PRINTABLE");
  for (const std::string& e : encodings) {
    if (EqualsIgnoringAsciiCase(e, "QUOTED-PRINTABLE"))
      out.value = QuotedPrintableDecoded(cl.value);
    else if (!EqualsIgnoringAsciiCase(e, "8BIT") && !EqualsIgnoringAsciiCase(e, "7BIT"))
      throw FormatError(line, cl.name + " is in the encoding " + e + ", which is not read");
  }
  for (const std::string& c : cl.Param("CHARSET")) {
    if (IsGbkName(c))
      out.value = text::GbkToUtf8(out.value);
    else if (!EqualsIgnoringAsciiCase(c, "UTF-8"))
      throw FormatError(line, cl.name + " is in the character set " + c +
                                  ", which is not read; save the cards as UTF-8");
  }
  if (!IsUtf8(out.value))
    throw FormatError(line, cl.name + " is not UTF-8 text (save the file as UTF-8)");
  return out;
}

// The values of one card, by column, as its lines come.
class CardBuilder {
 public:
  explicit CardBuilder(std::size_t line) : line_(line) {}
  std::size_t Line() const { return line_; }

  void Take(const ContentLine& raw, std::size_t line) {
    static constexpr std::string_view kRead[] = {"FN",    "CATEGORIES", "X-QQ", "TEL", "ADR",
                                                 "EMAIL", "URL",        "NOTE", "IMPP"};
    if (std::find(std::begin(kRead), std::end(kRead), raw.name) == std::end(kRead)) return;
    const ContentLine cl = Decoded(raw, line);
    const std::string& n = cl.name;
    if (n == "FN") return Add(Column::XingMing, Unescape(cl.value));
    if (n == "CATEGORIES") return Add(Column::FenLei, Unescape(cl.value));
    if (n == "X-QQ") return Add(Column::QQ, Unescape(cl.value));
    if (n == "TEL") return Add(PhoneColumn(cl), PhoneNumber(cl));
    if (n == "ADR") return Add(Column::DiZhi, JoinNonEmpty(Components(cl.value), ", "));
    if (n == "EMAIL") return Add(Column::YouXiang, Unescape(cl.value));
    if (n == "URL") return Add(Column::WangZhi, Unescape(cl.value));
    if (n == "NOTE") return Add(Column::BeiZhu, Unescape(cl.value));
    if (const auto qq = QqNumber(cl)) Add(Column::QQ, *qq);
  }

  ParsedRecord Build() const {
    ParsedRecord parsed{{}, line_};
    for (std::size_t c = 0; c < kColumnCount; ++c)
      parsed.record.fields[c] =
          JoinNonEmpty(values_[c], static_cast<Column>(c) == Column::BeiZhu ? "\r\n" : ", ");
    return parsed;
  }

 private:
  void Add(Column column, std::string_view value) {
    std::string text = WithWindowsLineBreaks(value);
    std::vector<std::string>& values = values_[static_cast<std::size_t>(column)];
    if (std::find(values.begin(), values.end(), text) == values.end())
      values.push_back(std::move(text));
  }

  std::size_t line_;
  std::array<std::vector<std::string>, kColumnCount> values_;
};

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

std::string FormatVCard(const ContactRecord& r) {
  std::string out;
  const auto line = [&](std::string_view nameAndParams, std::string_view value) {
    AppendFolded(out, std::string(nameAndParams) + ":" + std::string(value));
  };
  const auto text = [&](std::string_view nameAndParams, Column c) {
    if (!r[c].empty()) line(nameAndParams, Escape(r[c]));
  };
  line("BEGIN", "VCARD");
  line("VERSION", "4.0");
  line("FN", Escape(r[Column::XingMing]));  // the one property a card must have
  if (!r[Column::XingMing].empty()) line("N", Escape(r[Column::XingMing]) + ";;;;");
  text("CATEGORIES", Column::FenLei);
  if (!r[Column::QQ].empty()) {
    line("IMPP;X-SERVICE-TYPE=QQ", std::string(kQqScheme) + Escape(r[Column::QQ]));
    text("X-QQ", Column::QQ);
  }
  // A reader takes a leading "tel:" as the URI scheme, not as part of the
  // number; a number that starts so is written as a tel URI of itself.
  const auto phone = [&](std::string_view type, Column c) {
    if (!StartsWithIgnoringAsciiCase(r[c], "tel:")) return text("TEL;TYPE=" + std::string(type), c);
    line("TEL;VALUE=uri;TYPE=" + std::string(type), "tel:" + Escape(r[c]));
  };
  phone("cell", Column::ShouJi);
  phone("voice", Column::DianHua);
  phone("fax", Column::ChuanZhen);
  if (!r[Column::DiZhi].empty()) line("ADR", ";;" + Escape(r[Column::DiZhi]) + ";;;;");
  text("EMAIL", Column::YouXiang);
  text("URL", Column::WangZhi);
  text("NOTE", Column::BeiZhu);
  text("X-VORENTA-ID", Column::BianHao);
  line("END", "VCARD");
  return out;
}

std::vector<ParsedRecord> ParseVCards(std::string_view text) {
  // Each value read is checked for UTF-8 once decoded: vCard 2.1 may name
  // another character set for it.
  text = WithoutByteOrderMark(text);
  std::vector<ParsedRecord> cards;
  std::optional<CardBuilder> card;
  for (const LogicalLine& logical : Unfold(text)) {
    if (IsBlank(logical.text)) continue;
    const ContentLine cl = ParseContentLine(logical.text, logical.line);
    const bool delimiter = EqualsIgnoringAsciiCase(cl.value, "VCARD");
    if (cl.name == "BEGIN" && delimiter) {
      if (card)
        throw FormatError(logical.line,
                          "a card begins inside the card of line " + std::to_string(card->Line()));
      card.emplace(logical.line);
    } else if (!card) {
      throw FormatError(logical.line, "a line outside a card (BEGIN:VCARD expected)");
    } else if (cl.name == "END" && delimiter) {
      cards.push_back(card->Build());
      card.reset();
    } else {
      card->Take(cl, logical.line);
    }
  }
  if (card) throw FormatError(card->Line(), "the card that begins here has no END:VCARD");
  return cards;
}

}  // namespace vorenta::records
