#include "records/VCard.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

#include "records/FieldBytes.h"
#include "text/Windows1252.h"

namespace vorenta::records {
namespace {

constexpr std::size_t kMaxLineOctets = 75;  // excluding the CR LF

// ---- Writing ----------------------------------------------------------------

bool NeedsEscape(std::string_view s) { return HoldsAnyOf<'-', '\\', ',', ';', '\r', '\n'>(s); }

// Text escaping, for every value: a URI (URL, IMPP) may hold a comma or a
// semicolon too, and readers split an unescaped one there as well.
char* PutEscaped(char* p, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' || c == ',' || c == ';') {
      *p++ = '\\';
      *p++ = c;
    } else if (c == '\r' || c == '\n') {
      *p++ = '\\';
      *p++ = 'n';  // CR LF is one line break
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      *p++ = c;
    }
  }
  return p;
}

// The octets that must stay on one physical line from `i`: an escape pair, or
// one UTF-8 character with its continuation bytes.
std::size_t UnbreakableLength(std::string_view line, std::size_t i) {
  if (line[i] == '\\' && i + 1 < line.size()) return 2;
  std::size_t n = 1;
  while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The content line written from `start` to `end` (without its CR LF), folded
// in place: each physical line at most 75 octets, a continuation line
// starting with one space. The folded line is longer, so it is written from
// a copy.
char* Fold(char* start, char* end) {
  const std::string line(start, end);
  char* p = start;
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = UnbreakableLength(line, i);
    if (width + n > kMaxLineOctets) {
      p = PutBytes(p, "\r\n ");
      width = 1;
    }
    p = PutBytes(p, std::string_view(line).substr(i, n));
    width += n;
    i += n;
  }
  return p;
}

// A value of a card: its text and whether that text needs no escape, known
// before it is written (a field may go into two lines).
struct CardValue {
  explicit CardValue(std::string_view value) : text(value), plain(!NeedsEscape(value)) {}
  std::string_view text;
  bool plain;
};

// The content line `head` (its name, parameters, ':' and any fixed start of
// the value), `value`, `tail` (a fixed end of the value) and CR LF, folded.
char* PutLine(char* p, std::string_view head, const CardValue& value, std::string_view tail = {}) {
  char* const start = p;
  p = PutBytes(p, head);
  p = value.plain ? PutBytes(p, value.text) : PutEscaped(p, value.text);
  p = PutBytes(p, tail);
  if (static_cast<std::size_t>(p - start) > kMaxLineOctets) p = Fold(start, p);
  return PutBytes(p, "\r\n");
}

// ---- Reading ----------------------------------------------------------------

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return AsciiUpper(c); });
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

bool StartsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

// Whether `line` is a quoted-printable value (vCard 2.1) that goes on in the
// next physical line: its last character is the soft break '='.
bool EndsInSoftBreak(std::string_view line) {
  return line.ends_with('=') &&
         AsciiUpper(line.substr(0, line.find(':'))).find("QUOTED-PRINTABLE") != std::string::npos;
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

// Whether `s[i]` begins a parameter "NAME=".
bool StartsParameter(std::string_view s, std::size_t i) {
  const std::size_t start = i;
  while (i < s.size() && IsNameChar(s[i])) ++i;
  return i > start && i < s.size() && s[i] == '=';
}

// An unquoted LABEL (a free text, often an address with colons in it,
// which RFC 6350 forbids there) from `s[i]`: it cannot hold a ';', so it
// ends at the next ';' when that begins another parameter, and otherwise
// at the last colon before that ';', where the value begins: a value is
// never taken from the parameter, as the major readers read it.
std::string UnquotedLabel(std::string_view s, std::size_t& i) {
  const std::size_t semicolon = std::min(s.find(';', i), s.size());
  std::size_t end = semicolon;
  if (semicolon == s.size() || !StartsParameter(s, semicolon + 1)) {
    const std::size_t colon = s.substr(0, semicolon).rfind(':');
    end = colon == std::string_view::npos || colon < i ? std::min(s.find(':', i), s.size()) : colon;
  }
  std::string label(s.substr(i, end - i));
  i = end;
  return label;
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
      if (paramName == "LABEL" && i < s.size() && s[i] != '"')
        cl.params.push_back({paramName, {UnquotedLabel(s, i)}});
      else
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
    else if (next == '\\' || next == ',' || next == ';' || next == ':' || next == '"')
      out += next;
    else
      out += {'\\', next};  // not an escape: kept as written
  }
  return out;
}

// The fields of a compound value (N, ADR; a list such as CATEGORIES with
// ','), split at the separators that are not escaped, each unescaped.
std::vector<std::string> Components(std::string_view s, char separator = ';') {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i + 1 < s.size() && s[i] == '\\') {
      ++i;  // an escaped character; a backslash at the end stands for itself
    } else if (i == s.size() || s[i] == separator) {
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

bool IsOneOf(std::string_view charset, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names)
    if (EqualsIgnoringAsciiCase(charset, name)) return true;
  return false;
}

// `value` of `property` in the character set `charset` as UTF-8 text. Texts
// labelled ISO-8859-1 are read as Windows-1252, its superset, as browsers
// read them; US-ASCII, which mail programs declare for 8-bit Western text
// too, likewise. A set that is not read, and a GBK value holding bytes of
// no GBK (text of another code page under the label), would be stored
// garbled, and are refused.
std::string InCharset(const std::string& property, std::size_t line, const std::string& charset,
                      const std::string& value) {
  const auto gbkFamily = [&](GbkFamily set) {
    std::optional<std::string> text = FromGbkFamily(set, value);
    if (!text)
      throw FormatError(line, property + " is not " + charset + " text; save the cards as UTF-8");
    return std::move(*text);
  };
  if (IsOneOf(charset, {"UTF-8", "UTF8"})) return value;
  if (IsOneOf(charset, {"GBK", "GB2312", "CP936"})) return gbkFamily(GbkFamily::kGbk);
  if (IsOneOf(charset, {"GB18030"})) return gbkFamily(GbkFamily::kGb18030);
  if (IsOneOf(charset, {"US-ASCII", "ASCII"}) && IsUtf8(value)) return value;
  if (IsOneOf(charset,
              {"US-ASCII", "ASCII", "ISO-8859-1", "ISO8859-1", "LATIN1", "WINDOWS-1252", "CP1252"}))
    return text::Windows1252ToUtf8(value);
  throw FormatError(line, property + " is in the character set " + charset +
                              ", which is not read; save the cards as UTF-8");
}

// `cl` with its value as UTF-8 text: vCard 2.1's quoted-printable decoded and
// its character set converted. Another encoding or character set would be
// stored garbled, and is refused instead.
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
  for (const std::string& c : cl.Param("CHARSET"))
    out.value = InCharset(cl.name, line, c, out.value);
  if (!IsUtf8(out.value))
    throw FormatError(line, cl.name + " is not UTF-8 text (save the file as UTF-8)");
  return out;
}

// Whether an address is marked as the preferred one: PREF (4.0, any
// rank) or TYPE=pref (3.0, and 2.1's bare PREF).
bool IsPreferred(const ContentLine& cl) {
  return !cl.Param("PREF").empty() || cl.ParamHas("TYPE", "pref");
}

// The values of one card, by column, as its lines come.
class CardBuilder {
 public:
  explicit CardBuilder(std::size_t line) : line_(line) {}
  std::size_t Line() const { return line_; }
  bool Failed() const { return !problem_.empty(); }

  // Takes one content line; a line that cannot be read marks the card as
  // failed, with the first such line's problem.
  void Take(const ContentLine& raw, std::size_t line) {
    if (Failed()) return;
    try {
      TakeDecoded(raw, line);
    } catch (const FormatError& e) {
      Fail(e);
    }
  }
  void Fail(const FormatError& e) {
    if (Failed()) return;
    problemLine_ = e.Line();
    problem_ = e.Problem();
  }

  ParsedRecord Build() const {
    if (Failed()) return Unreadable(problemLine_, problem_);
    return values_.Build(line_);
  }

 private:
  using Name = RecordAssembler::NameSource;

  void TakeDecoded(const ContentLine& raw, std::size_t line) {
    static constexpr std::string_view kRead[] = {"FN",  "N",     "ORG", "CATEGORIES", "X-QQ", "TEL",
                                                 "ADR", "EMAIL", "URL", "NOTE",       "IMPP"};
    if (std::find(std::begin(kRead), std::end(kRead), raw.name) == std::end(kRead)) return;
    const ContentLine cl = Decoded(raw, line);
    const std::string& n = cl.name;
    if (n == "FN") return values_.Add(Column::XingMing, Unescape(cl.value), line);
    if (n == "N") {
      const std::vector<std::string> parts = Components(cl.value);
      const std::string given = parts.size() > 1 ? parts[1] : "";
      return values_.OfferName(Name::kComposed, PersonName(parts[0], given), line);
    }
    if (n == "ORG")
      return values_.OfferName(Name::kOrganisation, JoinNonEmpty(Components(cl.value), ", "), line);
    if (n == "CATEGORIES") {
      // Google's export names its system group too, which is no category.
      for (const std::string& category : Components(cl.value, ','))
        if (!EqualsIgnoringAsciiCase(category, "myContacts"))
          values_.Add(Column::FenLei, category, line);
      return;
    }
    if (n == "X-QQ") return values_.Add(Column::QQ, Unescape(cl.value), line);
    if (n == "TEL") {
      values_.OfferName(Name::kPhone, PhoneNumber(cl), line);
      return values_.Add(PhoneColumn(cl), PhoneNumber(cl), line);
    }
    if (n == "ADR")
      return values_.AddAddress(JoinNonEmpty(Components(cl.value), ", "), line, IsPreferred(cl));
    if (n == "EMAIL") {
      values_.OfferName(Name::kEmail, Unescape(cl.value), line);
      return values_.Add(Column::YouXiang, Unescape(cl.value), line);
    }
    if (n == "URL") return values_.Add(Column::WangZhi, Unescape(cl.value), line);
    if (n == "NOTE") return values_.Add(Column::BeiZhu, Unescape(cl.value), line);
    if (const auto qq = QqNumber(cl)) values_.Add(Column::QQ, *qq, line);
  }

  std::size_t line_;
  RecordAssembler values_;
  std::string problem_;
  std::size_t problemLine_ = 0;
};

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

ParsedRecord Problem(const FormatError& e) { return Unreadable(e.Line(), e.Problem()); }

}  // namespace

std::size_t VCardBound(const RecordView& record, const CardStamp& stamp) {
  // A text goes on two lines at most (FN and N, IMPP and X-QQ), each escape
  // doubles an octet and each fold adds three for at least 71; the names,
  // parameters and delimiters of all lines take less than the constant.
  std::size_t bound = 1024 + 3 * (stamp.uid.size() + stamp.rev.size());
  for (const std::string_view field : record) bound += 5 * field.size();
  return bound;
}

char* WriteVCard(const RecordView& r, const CardStamp& stamp, char* p) {
  const auto field = [&](Column c) { return CardValue(r[static_cast<std::size_t>(c)]); };
  const auto text = [&](std::string_view head, Column c) {
    if (const CardValue value = field(c); !value.text.empty()) p = PutLine(p, head, value);
  };
  p = PutBytes(p, "BEGIN:VCARD\r\nVERSION:4.0\r\n");
  if (!stamp.uid.empty()) p = PutLine(p, "UID:", CardValue(stamp.uid));
  if (!stamp.rev.empty()) {
    CardValue rev(stamp.rev);
    rev.plain = true;  // a time, written as it is
    p = PutLine(p, "REV:", rev);
  }
  const CardValue name = field(Column::XingMing);
  p = PutLine(p, "FN:", name);  // the one property a card must have
  if (!name.text.empty()) p = PutLine(p, "N:", name, ";;;;");
  text("CATEGORIES:", Column::FenLei);
  if (const CardValue qq = field(Column::QQ); !qq.text.empty()) {
    p = PutLine(p, "IMPP;X-SERVICE-TYPE=QQ:x-apple:", qq);
    p = PutLine(p, "X-QQ:", qq);
  }
  // A reader takes a leading "tel:" as the URI scheme, not as part of the
  // number; a number that starts so is written as a tel URI of itself.
  const auto phone = [&](std::string_view plain, std::string_view uri, Column c) {
    const CardValue number = field(c);
    if (!StartsWithIgnoringAsciiCase(number.text, "tel:")) return text(plain, c);
    p = PutLine(p, uri, number);
  };
  phone("TEL;TYPE=cell:", "TEL;VALUE=uri;TYPE=cell:tel:", Column::ShouJi);
  phone("TEL;TYPE=voice:", "TEL;VALUE=uri;TYPE=voice:tel:", Column::DianHua);
  phone("TEL;TYPE=fax:", "TEL;VALUE=uri;TYPE=fax:tel:", Column::ChuanZhen);
  if (const CardValue address = field(Column::DiZhi); !address.text.empty())
    p = PutLine(p, "ADR:;;", address, ";;;;");
  text("EMAIL:", Column::YouXiang);
  text("URL:", Column::WangZhi);
  text("NOTE:", Column::BeiZhu);
  text("X-VORENTA-ID:", Column::BianHao);
  return PutBytes(p, "END:VCARD\r\n");
}

std::string FormatVCard(const ContactRecord& record, const CardStamp& stamp) {
  const RecordView view = ViewOf(record);
  std::string out(VCardBound(view, stamp), '\0');
  out.resize(static_cast<std::size_t>(WriteVCard(view, stamp, out.data()) - out.data()));
  return out;
}

bool VCardReader::NextLogical(LogicalLine& logical) {
  if (again_) {
    logical = std::move(*again_);
    again_.reset();
    return true;
  }
  PhysicalLine physical;
  if (pending_) {
    physical = std::move(*pending_);
    pending_.reset();
  } else if (ended_ || !lines_.Next(physical)) {
    ended_ = true;
    return false;
  }
  logical = {physical.number, std::move(physical.text)};
  while (true) {
    const bool softBreak = EndsInSoftBreak(logical.text);
    PhysicalLine next;
    if (!lines_.Next(next)) {
      ended_ = true;
      return true;
    }
    if (softBreak) {
      logical.text.pop_back();
      logical.text += next.text;
    } else if (!next.text.empty() && (next.text[0] == ' ' || next.text[0] == '\t')) {
      logical.text.append(next.text, 1);
    } else {
      pending_ = std::move(next);
      return true;
    }
  }
}

std::optional<ParsedRecord> VCardReader::Next() {
  // Each value read is checked for UTF-8 once decoded: vCard 2.1 may name
  // another character set for it.
  std::optional<CardBuilder> card;
  LogicalLine logical;
  while (NextLogical(logical)) {
    if (IsBlank(logical.text)) continue;
    std::optional<ContentLine> cl;
    try {
      cl = ParseContentLine(logical.text, logical.line);
    } catch (const FormatError& e) {
      if (card) {
        card->Fail(e);  // the card stays open to its END
        continue;
      }
      if (!StrayLine()) return Problem(e);
      continue;
    }
    const bool delimiter = EqualsIgnoringAsciiCase(cl->value, "VCARD");
    if (cl->name == "BEGIN" && delimiter) {
      strayLines_ = false;
      if (card) {
        // The card before has lost its end; this line starts the next one.
        const std::size_t line = logical.line;
        again_ = std::move(logical);
        return Unreadable(line,
                          "a card begins inside the card of line " + std::to_string(card->Line()));
      }
      card.emplace(logical.line);
    } else if (!card) {
      if (!StrayLine())
        return Unreadable(logical.line, "a line outside a card (BEGIN:VCARD expected)");
    } else if (cl->name == "END" && delimiter) {
      return card->Build();
    } else {
      card->Take(*cl, logical.line);
    }
  }
  if (card) return Unreadable(card->Line(), "the card that begins here has no END:VCARD");
  return std::nullopt;
}

bool VCardReader::StrayLine() {
  // The first of the lines outside a card is the problem; those after it, up
  // to the next card, are the same one (another kind of file, say), not one
  // problem a line.
  const bool reported = strayLines_;
  strayLines_ = true;
  return reported;
}

}  // namespace vorenta::records
