#include "storage/jet/IndexKey.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "storage/jet/Coding.h"
#include "storage/jet/JetError.h"
#include "storage/jet/TextCodec.h"
#include "text/Unicode.h"

namespace vorenta::jet {
namespace {

constexpr std::uint8_t kAscending = 0x7F;
constexpr std::uint8_t kNullAscending = 0x00;
// Longer than any entry's key: an entry lies in a page.
constexpr std::size_t kMaxEntryKey = 4096;

// What a code unit adds to a General sort order key.
enum Kind : std::uint8_t {
  kIgnored,      // nothing
  kUnits,        // primary codes and an extra byte a unit
  kMark,         // a weight added to the extra byte of the unit before
  kUnprintable,  // an entry of the unprintables' section
};
enum Flags : std::uint8_t { kKana = 1, kSmallKana = 2 };

// Consecutive code units whose codes follow one another. A unit's primary
// codes are `length` bytes of `value` (big-endian) plus its distance from
// `first`; an unprintable's two weight bytes likewise; a mark's weight is
// `value` itself.
struct GeneralRun {
  char16_t first;
  Kind kind;
  std::uint8_t flags;
  std::uint8_t length;
  std::uint32_t value;
  std::uint8_t units;
  std::uint8_t extras[2];
};

constexpr GeneralRun kGeneralRuns[] = {
#include "storage/jet/GeneralSortOrder.inc"
};

constexpr bool RunsAscend() {
  for (std::size_t i = 1; i < std::size(kGeneralRuns); ++i)
    if (kGeneralRuns[i - 1].first >= kGeneralRuns[i].first) return false;
  return true;
}
static_assert(kGeneralRuns[0].first == 0 && RunsAscend(), "the runs cover every code unit once");

const GeneralRun& RunOf(char16_t c) {
  const auto after =
      std::upper_bound(std::begin(kGeneralRuns), std::end(kGeneralRuns), c,
                       [](char16_t unit, const GeneralRun& run) { return unit < run.first; });
  return *(after - 1);
}

constexpr std::uint8_t kPlainExtra = 0x02;
constexpr std::uint8_t kSeparator = 0x01;
constexpr std::uint8_t kKanaTail[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};

// The sections of a key, filled a code unit at a time.
class GeneralKey {
 public:
  void Add(char16_t c) {
    const GeneralRun& run = RunOf(c);
    const std::uint32_t value = run.value + (run.kind == kMark ? 0u : c - run.first);
    switch (run.kind) {
      case kIgnored:
        break;
      case kUnits:
        for (int i = run.length - 1; i >= 0; --i)
          primary_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        extras_.insert(extras_.end(), run.extras, run.extras + run.units);
        units_ += run.units;
        break;
      case kMark:
        // A mark before any unit still has an extra byte of its own.
        if (extras_.empty())
          extras_.push_back(static_cast<std::uint8_t>(value));
        else
          extras_.back() = static_cast<std::uint8_t>(extras_.back() + value);
        break;
      case kUnprintable: {
        const std::uint32_t at = 0x8000 + 4 * units_ + 7;
        unprintables_.insert(
            unprintables_.end(),
            {static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at),
             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
        break;
      }
    }
    if (run.flags & kKana) {
      hasKana_ = true;
      kana_.push_back((run.flags & kSmallKana) != 0);
    }
  }

  const std::vector<std::uint8_t>& Primary() const { return primary_; }

  std::vector<std::uint8_t> Finish() {
    std::vector<std::uint8_t> out = std::move(primary_);
    out.push_back(kSeparator);
    while (!extras_.empty() && extras_.back() <= kPlainExtra) extras_.pop_back();
    out.insert(out.end(), extras_.begin(), extras_.end());
    if (hasKana_ || !unprintables_.empty()) {
      out.insert(out.end(), {kSeparator, kSeparator});
      if (hasKana_) AppendKana(out);
      if (!unprintables_.empty()) {
        out.push_back(kSeparator);
        out.insert(out.end(), unprintables_.begin(), unprintables_.end());
      }
    }
    out.push_back(0x00);
    return out;
  }

 private:
  void AppendKana(std::vector<std::uint8_t>& out) {
    while (!kana_.empty() && !kana_.back()) kana_.pop_back();
    for (std::size_t i = 0; i < kana_.size(); i += 3) {
      std::uint8_t byte = 0x80;
      for (std::size_t k = 0; k < 3 && i + k < kana_.size(); ++k)
        byte |= static_cast<std::uint8_t>((kana_[i + k] ? 0b10 : 0b11) << (4 - 2 * k));
      out.push_back(byte);
    }
    out.insert(out.end(), std::begin(kKanaTail), std::end(kKanaTail));
    if (!unprintables_.empty()) out.push_back(0xFF);
  }

  std::vector<std::uint8_t> primary_, extras_, unprintables_;
  std::vector<bool> kana_;  // small or not, a kana at a time
  bool hasKana_ = false;
  std::uint32_t units_ = 0;
};

std::string SortOrderName(std::uint16_t lcid, std::uint8_t version) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", lcid);
  const char* name = lcid == 0x0409   ? "General"
                     : lcid == 0x040C ? "French"
                     : lcid == 0x0804 ? "Chinese PRC"
                     : lcid == 0x0411 ? "Japanese"
                                      : nullptr;
  std::string out = name ? std::string(name) + " (" + hex + ")" : std::string(hex);
  if (version != 0) out += ", version " + std::to_string(version);
  return out;
}

// `text` without its trailing spaces, which Jet leaves out of a key.
GeneralKey GeneralKeyOf(const std::u16string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == u' ') --end;
  GeneralKey key;
  for (std::size_t i = 0; i < end; ++i) key.Add(text[i]);
  return key;
}

// `key` up to its first zero byte, included. A text key ends in a zero
// byte but may hold others (a mark can bring an extra byte to 0, some
// units have a zero among their codes), so a key shorter than `key` that
// starts it is at least this long; keys of other columns have one length.
std::string_view UpToFirstZero(const Column& column, std::string_view key) {
  if (column.type != ColumnType::Text) return key;
  const std::size_t zero = key.find('\0');
  return zero == std::string_view::npos ? key : key.substr(0, zero + 1);
}

std::string Inverted(std::string_view key) {
  std::string out(key);
  for (char& b : out) b = static_cast<char>(~b);
  return out;
}

}  // namespace

std::string IndexKeyRefusal(const Column& c) {
  if (c.type == ColumnType::Long) return {};
  if (c.type != ColumnType::Text)
    return "this engine writes index keys only for Long and Text columns";
  if (c.sortOrder == kGeneralSortOrder && c.sortOrderVersion == 0) return {};
  return "its sort order is " + SortOrderName(c.sortOrder, c.sortOrderVersion) +
         ", whose index keys this engine does not know (it knows General, 0x0409)";
}

bool CanIndexColumn(const Column& c) { return IndexKeyRefusal(c).empty(); }

std::vector<std::uint8_t> GeneralTextKey(const std::u16string& text) {
  return GeneralKeyOf(text).Finish();
}

// A unit's primary codes never depend on the units around it (marks,
// unprintables and kana add to the later sections), so a text's primary
// codes start with those of any prefix.
std::string GeneralPrefixKey(const std::u16string& prefix) {
  const GeneralKey key = GeneralKeyOf(prefix);
  return std::string(key.Primary().begin(), key.Primary().end());
}

std::vector<std::uint8_t> EncodeKeyColumn(const Column& c, const StoredField& field,
                                          bool ascending) {
  std::vector<std::uint8_t> out;
  if (!field) {
    out.push_back(ascending ? kNullAscending : 0xFF);
    return out;
  }
  if (const std::string refusal = IndexKeyRefusal(c); !refusal.empty())
    throw JetError(ErrorKind::Unsupported, "The engine cannot write index keys for column '" +
                                               c.name + "': " + refusal + ".");
  out.push_back(kAscending);
  if (c.type == ColumnType::Long) {
    Append32BE(out, Get32(field->data(), 0) ^ 0x80000000u);
  } else {
    const auto key = GeneralTextKey(DecodeJetText16(*field));
    out.insert(out.end(), key.begin(), key.end());
  }
  if (!ascending)
    for (auto& b : out) b = static_cast<std::uint8_t>(~b);
  return out;
}

std::string ColumnKey(const Column& column, const Value& value) {
  if (column.type == ColumnType::Text && CanIndexColumn(column)) {
    // Not through a field of the column: a text longer than the column has
    // a key too (one that no row holds).
    const std::string* text = value.GetIf<std::string>();
    const std::vector<std::uint8_t> key = GeneralTextKey(text::Utf8ToUtf16(text ? *text : ""));
    return std::string(key.begin(), key.end());
  }
  const std::vector<std::uint8_t> key =
      EncodeKeyColumn(column, EncodeFieldValue(column, value), true);
  return std::string(key.begin() + 1, key.end());
}

// Ascending, the flag byte in front keeps the order of the keys, and the
// keys of later columns only lengthen an entry's key: the entries lie from
// the flag and `low` to the flag and `high` followed by any bytes. A key
// that is shorter than `high` and starts it sorts before it whatever
// follows it in the entry: the bound is cut to the shortest such key.
// Descending, the inverted bytes reverse the order except between keys
// that start one another, which the same cut and the open tail take in.
EntryKeyBounds EntryBoundsOf(const Column& column, bool ascending, const ColumnKeyRange& range) {
  const std::string flag(1, static_cast<char>(ascending ? kAscending : ~kAscending));
  const std::string anyTail(kMaxEntryKey, '\xFF');
  const std::string high = range.high ? std::string(UpToFirstZero(column, *range.high)) : "";
  EntryKeyBounds b;
  if (ascending) {
    b.from = flag + range.low.value_or("");
    b.to = flag + high + anyTail;
  } else {
    b.from = flag + Inverted(high);
    b.to = flag + (range.low ? Inverted(*range.low) : "") + anyTail;
  }
  return b;
}

}  // namespace vorenta::jet
