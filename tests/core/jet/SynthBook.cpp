#include "tests/core/jet/SynthBook.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>

#include "storage/jet/Rc4.h"
#include "text/Unicode.h"

namespace vorenta::jet::synth {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMaxRowsPerPage = 255;
constexpr std::size_t kLvalChunk = 4000;  // data bytes per chained LVAL row
constexpr std::uint32_t kTablesContainer = 0x0F000001;

using Page = std::vector<std::uint8_t>;

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Append16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Append64(std::vector<std::uint8_t>& b, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool IsFixed(ColumnType t) {
  return t != ColumnType::Text && t != ColumnType::Binary && t != ColumnType::Memo &&
         t != ColumnType::Ole;
}
std::uint16_t FixedSize(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean:
      return 0;
    case ColumnType::Byte:
      return 1;
    case ColumnType::Integer:
      return 2;
    case ColumnType::Long:
    case ColumnType::Single:
      return 4;
    case ColumnType::Guid:
      return 16;
    case ColumnType::Numeric:
      return 17;
    default:
      return 8;
  }
}

std::vector<std::uint8_t> EncodeText(const std::string& utf8, bool compress) {
  const std::u16string s = text::Utf8ToUtf16(utf8);
  bool oneByte = compress && s.size() > 2;
  for (const char16_t c : s)
    if (c == 0 || c > 0xFF) oneByte = false;
  std::vector<std::uint8_t> out;
  if (oneByte) {
    out = {0xFF, 0xFE};
    for (const char16_t c : s) out.push_back(static_cast<std::uint8_t>(c));
    return out;
  }
  for (const char16_t c : s) Append16(out, c);
  return out;
}

// One data page being filled.
struct DataPage {
  std::uint32_t number;
  Page* bytes;
  std::uint16_t Slots() const {
    return static_cast<std::uint16_t>((*bytes)[12] | ((*bytes)[13] << 8));
  }
  std::size_t Low() const {  // start of the lowest row
    const std::uint16_t n = Slots();
    if (n == 0) return kPage;
    const std::uint8_t* s = bytes->data() + 14 + 2 * (n - 1);
    return static_cast<std::size_t>((s[0] | (s[1] << 8)) & 0x1FFF);
  }
  bool Fits(std::size_t size) const {
    return Slots() < kMaxRowsPerPage && 14 + 2u * (Slots() + 1u) + size <= Low();
  }
  std::uint16_t Add(const std::vector<std::uint8_t>& row, std::uint16_t flags) {
    const std::uint16_t n = Slots();
    const std::size_t start = Low() - row.size();
    if (!row.empty()) std::memcpy(bytes->data() + start, row.data(), row.size());
    Put16(bytes->data() + 14 + 2 * n, static_cast<std::uint16_t>(start | flags));
    Put16(bytes->data() + 12, static_cast<std::uint16_t>(n + 1));
    Put16(bytes->data() + 2, static_cast<std::uint16_t>(start - 14 - 2 * (n + 1)));
    return n;
  }
};

class Builder {
 public:
  explicit Builder(const Options& o) : options_(o) {}

  std::uint32_t NewPage() {
    pages_.emplace_back(kPage, 0);
    return static_cast<std::uint32_t>(pages_.size() - 1);
  }
  DataPage NewDataPage(std::uint32_t owner) {
    const std::uint32_t n = NewPage();
    Page& p = pages_[n];
    p[0] = 0x01;
    p[1] = 0x01;
    Put32(p.data() + 4, owner);
    Put16(p.data() + 2, static_cast<std::uint16_t>(kPage - 14));
    return {n, &p};
  }
  DataPage Data(std::uint32_t n) { return {n, &pages_[n]}; }

  // Stores a long value on LVAL pages; returns the 12-byte field + inline data.
  std::vector<std::uint8_t> LongValue(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> field(12, 0);
    const auto length = static_cast<std::uint32_t>(data.size());
    if (data.size() <= options_.longValueInlineMax) {
      Put32(field.data(), length | 0x80000000u);
      field.resize(12 + data.size());
      if (!data.empty()) std::memcpy(field.data() + 12, data.data(), data.size());
      return field;
    }
    if (data.size() <= kLvalChunk) {
      Put32(field.data(), length | 0x40000000u);
      Put32(field.data() + 4, PutLval(data));
      return field;
    }
    // A chain, written back to front so that each row knows its successor.
    std::uint32_t next = 0;
    const std::size_t chunks = (data.size() + kLvalChunk - 1) / kLvalChunk;
    for (std::size_t k = chunks; k-- > 0;) {
      std::vector<std::uint8_t> row;
      Append32(row, next);
      const std::size_t from = k * kLvalChunk;
      const std::size_t to = std::min(data.size(), from + kLvalChunk);
      row.insert(row.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                 data.begin() + static_cast<std::ptrdiff_t>(to));
      next = PutLval(row);
    }
    Put32(field.data(), length);
    Put32(field.data() + 4, next);
    return field;
  }

  std::uint32_t PutLval(const std::vector<std::uint8_t>& row) {
    if (!lval_ || !Data(*lval_).Fits(row.size())) {
      lval_ = NewDataPage(0x4C41564Cu).number;
      lvalPages_.push_back(*lval_);
    }
    const std::uint16_t slot = Data(*lval_).Add(row, 0);
    return (*lval_ << 8) | slot;
  }

  std::vector<std::uint8_t> EncodeRow(const std::vector<Column>& cols,
                                      const std::vector<Value>& values) {
    const std::size_t n = cols.size();
    std::vector<std::uint8_t> mask((n + 7) / 8, 0);
    std::vector<std::uint8_t> fixed;
    std::vector<std::vector<std::uint8_t>> var;
    bool hasVar = false;
    for (std::size_t i = 0; i < n; ++i) {
      const Column& c = cols[i];
      const Value v = i < values.size() ? values[i] : Value();
      const bool present =
          c.type == ColumnType::Boolean ? v.Is<bool>() && v.Get<bool>() : !v.IsNull();
      if (present) mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      if (!IsFixed(c.type)) {
        hasVar = true;
        std::vector<std::uint8_t> b;
        if (present) {
          if (c.type == ColumnType::Text)
            b = EncodeText(v.Get<std::string>(), c.compressed);
          else if (c.type == ColumnType::Binary)
            b = v.Get<Bytes>();
          else if (c.type == ColumnType::Memo)
            b = LongValue(EncodeText(v.Get<std::string>(), c.compressed));
          else
            b = LongValue(v.Get<Bytes>());
        }
        var.push_back(std::move(b));
        continue;
      }
      if (c.type == ColumnType::Boolean) continue;
      std::vector<std::uint8_t> b;
      if (present) {
        switch (c.type) {
          case ColumnType::Byte:
            b.push_back(v.Get<std::uint8_t>());
            break;
          case ColumnType::Integer:
            Append16(b, static_cast<std::uint16_t>(v.Get<std::int16_t>()));
            break;
          case ColumnType::Long:
            Append32(b, static_cast<std::uint32_t>(v.Get<std::int32_t>()));
            break;
          case ColumnType::Currency:
            Append64(b, static_cast<std::uint64_t>(v.Get<Currency>().scaled));
            break;
          case ColumnType::Single: {
            float f = v.Get<float>();
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            Append32(b, u);
            break;
          }
          case ColumnType::Double:
          case ColumnType::DateTime: {
            double d = c.type == ColumnType::Double ? v.Get<double>() : v.Get<DateTime>().days;
            std::uint64_t u;
            std::memcpy(&u, &d, 8);
            Append64(b, u);
            break;
          }
          case ColumnType::Guid: {
            const auto& g = v.Get<Guid>().bytes;
            b.assign(g.begin(), g.end());
            break;
          }
          case ColumnType::Numeric: {
            const Decimal& d = v.Get<Decimal>();
            b.push_back(d.negative ? 0x80 : 0x00);
            Append32(b, static_cast<std::uint32_t>(d.high >> 32));
            Append32(b, static_cast<std::uint32_t>(d.high));
            Append32(b, static_cast<std::uint32_t>(d.low >> 32));
            Append32(b, static_cast<std::uint32_t>(d.low));
            break;
          }
          default:
            break;
        }
      }
      b.resize(FixedSize(c.type), 0);
      fixed.insert(fixed.end(), b.begin(), b.end());
    }
    std::vector<std::uint8_t> row;
    Append16(row, static_cast<std::uint16_t>(n));
    row.insert(row.end(), fixed.begin(), fixed.end());
    std::vector<std::uint16_t> offsets;
    for (const auto& b : var) {
      offsets.push_back(static_cast<std::uint16_t>(row.size()));
      row.insert(row.end(), b.begin(), b.end());
    }
    if (hasVar) {
      Append16(row, static_cast<std::uint16_t>(row.size()));  // eod, farthest
      for (std::size_t k = offsets.size(); k-- > 0;) Append16(row, offsets[k]);
      Append16(row, static_cast<std::uint16_t>(var.size()));
    }
    row.insert(row.end(), mask.begin(), mask.end());
    if (row.size() > 4060) throw std::runtime_error("synthetic row too long");
    return row;
  }

  // The definition bytes (the first page's 8-byte header included) of a table.
  static std::vector<std::uint8_t> Definition(
      const std::vector<Column>& cols, bool system, std::uint32_t rows, std::uint32_t ownedMap,
      std::uint32_t freeMap, const std::vector<std::pair<std::uint16_t, std::uint32_t>>& lvMaps) {
    std::vector<std::uint8_t> d(63, 0);
    d[0] = 0x02;
    d[1] = 0x01;
    Put32(d.data() + 12, 0x659);
    Put32(d.data() + 16, rows);
    d[24] = 0x01;
    d[40] = system ? 0x53 : 0x4E;
    std::uint16_t var = 0;
    for (const auto& c : cols) var = static_cast<std::uint16_t>(var + (IsFixed(c.type) ? 0 : 1));
    Put16(d.data() + 41, static_cast<std::uint16_t>(cols.size()));
    Put16(d.data() + 43, var);
    Put16(d.data() + 45, static_cast<std::uint16_t>(cols.size()));
    Put32(d.data() + 55, ownedMap);
    Put32(d.data() + 59, freeMap);
    std::uint16_t fixedOffset = 0, varIndex = 0;
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const Column& c = cols[i];
      std::uint8_t e[25] = {};
      e[0] = static_cast<std::uint8_t>(c.type);
      Put32(e + 1, 0x659);
      Put16(e + 5, static_cast<std::uint16_t>(i));
      Put16(e + 9, static_cast<std::uint16_t>(i));
      if (c.type == ColumnType::Numeric) {
        e[11] = c.precision;
        e[12] = c.scale;
      } else if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
        Put16(e + 11, 0x0409);
        e[16] = c.compressed ? 0x01 : 0x00;
      }
      if (IsFixed(c.type)) {
        e[15] = 0x03;
        Put16(e + 21, fixedOffset);
        Put16(e + 23, c.type == ColumnType::Boolean ? 1 : FixedSize(c.type));
        fixedOffset = static_cast<std::uint16_t>(fixedOffset + FixedSize(c.type));
      } else {
        e[15] = 0x02;
        Put16(e + 7, varIndex++);
        Put16(e + 23, c.type == ColumnType::Memo || c.type == ColumnType::Ole ? 0 : c.length);
      }
      d.insert(d.end(), e, e + 25);
    }
    for (const auto& c : cols) {
      const std::u16string name = text::Utf8ToUtf16(c.name);
      Append16(d, static_cast<std::uint16_t>(2 * name.size()));
      for (const char16_t ch : name) Append16(d, ch);
    }
    for (const auto& [col, map] : lvMaps) {
      Append16(d, col);
      Append32(d, map);
      Append32(d, map + 1);
    }
    Append16(d, 0xFFFF);
    Put32(d.data() + 8, static_cast<std::uint32_t>(d.size() - 8));
    return d;
  }

  // Places definition bytes on pages, chaining continuation pages.
  std::vector<std::uint32_t> PlaceDefinition(const std::vector<std::uint8_t>& d,
                                             std::uint32_t first) {
    std::vector<std::uint32_t> used{first};
    std::size_t at = std::min(d.size(), kPage);
    std::memcpy(pages_[first].data(), d.data(), at);
    Put16(pages_[first].data() + 2, static_cast<std::uint16_t>(kPage - at));
    std::uint32_t prev = first;
    while (at < d.size()) {
      const std::uint32_t n = NewPage();
      Page& p = pages_[n];
      p[0] = 0x02;
      p[1] = 0x01;
      const std::size_t take = std::min(d.size() - at, kPage - 8);
      std::memcpy(p.data() + 8, d.data() + at, take);
      Put16(p.data() + 2, static_cast<std::uint16_t>(kPage - 8 - take));
      Put32(pages_[prev].data() + 4, n);
      prev = n;
      at += take;
      used.push_back(n);
    }
    return used;
  }

  // A usage-map row listing `pages`: inline when they fit 512 pages from the
  // lowest, else a reference map with type-0x05 bitmap pages.
  std::vector<std::uint8_t> MapRow(const std::vector<std::uint32_t>& pages) {
    std::vector<std::uint8_t> row(69, 0);
    if (pages.empty()) return row;
    std::uint32_t lo = pages.front(), hi = pages.front();
    for (auto p : pages) lo = std::min(lo, p), hi = std::max(hi, p);
    if (hi - lo < 512) {
      Put32(row.data() + 1, lo);
      for (auto p : pages) row[5 + (p - lo) / 8] |= static_cast<std::uint8_t>(1u << ((p - lo) % 8));
      return row;
    }
    row[0] = 0x01;
    constexpr std::uint32_t kBits = (kPage - 4) * 8;
    for (auto p : pages) {
      const std::uint32_t k = p / kBits;
      if (k >= 17) throw std::runtime_error("synthetic file too large for its usage map");
      std::uint32_t mp = row[1 + 4 * k] | (row[2 + 4 * k] << 8) | (row[3 + 4 * k] << 16) |
                         (static_cast<std::uint32_t>(row[4 + 4 * k]) << 24);
      if (mp == 0) {
        mp = NewPage();
        pages_[mp][0] = 0x05;
        pages_[mp][1] = 0x01;
        Put32(row.data() + 1 + 4 * k, mp);
      }
      const std::uint32_t bit = p % kBits;
      pages_[mp][4 + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
    return row;
  }

  // The global map, written last: a set bit is a free page. Every page of the
  // file is in use and every page past its end that the map reaches is free;
  // a page the map does not reach counts as free, so the map must reach every
  // page of the file. Inline while page 1 holds the bitmap, else by reference
  // with 0x05 pages of its own at the end of the file.
  std::vector<std::uint8_t> GlobalMapRow() {
    constexpr std::size_t kInlineBitmapMax = 3840;  // page 1 also holds a second map row
    constexpr std::size_t kBitsPerMapPage = (kPage - 4) * 8;
    const std::size_t inlineBytes = (pages_.size() / 8 + 1 + 63) / 64 * 64;
    if (inlineBytes <= kInlineBitmapMax) {
      std::vector<std::uint8_t> row(5 + inlineBytes, 0);
      for (std::size_t p = pages_.size(); p < inlineBytes * 8; ++p)
        row[5 + p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
      return row;
    }
    std::size_t mapPages = 1;  // the map's own pages count among those it covers
    while (mapPages * kBitsPerMapPage < pages_.size() + mapPages) ++mapPages;
    if (mapPages > 17) throw std::runtime_error("synthetic file too large for the global map");
    std::vector<std::uint8_t> row(69, 0);
    row[0] = 0x01;
    std::vector<std::uint32_t> numbers;
    for (std::size_t k = 0; k < mapPages; ++k) {
      const std::uint32_t n = NewPage();
      pages_[n][0] = 0x05;
      pages_[n][1] = 0x01;
      Put32(row.data() + 1 + 4 * k, n);
      numbers.push_back(n);
    }
    for (std::size_t p = pages_.size(); p < mapPages * kBitsPerMapPage; ++p) {
      const std::size_t bit = p % kBitsPerMapPage;
      pages_[numbers[p / kBitsPerMapPage]][4 + bit / 8] |=
          static_cast<std::uint8_t>(1u << (bit % 8));
    }
    return row;
  }

  std::vector<std::uint8_t> Run(const std::vector<Table>& tables);

 private:
  struct Placed {
    std::vector<std::uint32_t> dataPages;
    std::vector<std::uint32_t> lvalPages;
  };
  Placed PlaceRows(std::uint32_t owner, const std::vector<Column>& cols,
                   const std::vector<std::vector<Value>>& rows, const std::set<std::size_t>& moved,
                   const std::set<std::size_t>& deleted);
  void Header();

  Options options_;
  std::deque<Page> pages_;  // a deque: DataPage keeps pointers into it
  std::optional<std::uint32_t> lval_;
  std::vector<std::uint32_t> lvalPages_;
};

Builder::Placed Builder::PlaceRows(std::uint32_t owner, const std::vector<Column>& cols,
                                   const std::vector<std::vector<Value>>& rows,
                                   const std::set<std::size_t>& moved,
                                   const std::set<std::size_t>& deleted) {
  Placed placed;
  lval_.reset();
  lvalPages_.clear();
  std::uint32_t page = 0;  // the data page being filled; 0 = none yet
  struct Pending {
    std::uint32_t page;
    std::uint16_t slot;
    std::vector<std::uint8_t> row;
  };
  std::vector<Pending> pending;
  auto add = [&](const std::vector<std::uint8_t>& bytes, std::uint16_t flags) {
    if (page == 0 || !Data(page).Fits(bytes.size())) {
      page = NewDataPage(owner).number;
      placed.dataPages.push_back(page);
    }
    return std::pair(page, Data(page).Add(bytes, flags));
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (deleted.count(i)) add({}, 0xC000);
    std::vector<std::uint8_t> row = EncodeRow(cols, rows[i]);
    if (moved.count(i)) {
      const auto [p, s] = add(std::vector<std::uint8_t>(4, 0), 0x4000);
      pending.push_back({p, s, std::move(row)});
    } else {
      add(row, 0);
    }
  }
  page = 0;
  for (auto& m : pending) {
    const auto [p, s] = add(m.row, 0x8000);
    const DataPage from = Data(m.page);
    const std::uint8_t* slot = from.bytes->data() + 14 + 2 * m.slot;
    const std::size_t at = (slot[0] | (slot[1] << 8)) & 0x1FFF;
    Put32(from.bytes->data() + at, (p << 8) | s);
  }
  placed.lvalPages = lvalPages_;
  return placed;
}

void Builder::Header() {
  Page& h = pages_[0];
  h[1] = 0x01;
  std::memcpy(h.data() + 4, "Standard Jet DB", 16);
  Put32(h.data() + 0x14, 1);
  static const std::uint8_t kConst[24] = {0, 1, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0,
                                          3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
  std::memcpy(h.data() + 0x18, kConst, sizeof kConst);
  Put16(h.data() + 0x3C, options_.codePage);
  Put32(h.data() + 0x3E, options_.databaseKey);
  // The day number rounded down; a date without one (NaN, out of range) masks with 0.
  const double date0 = options_.creationDate;
  const bool inRange = date0 > -2147483648.0 && date0 < 2147483647.0;
  const auto day =
      inRange ? static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(date0))) : 0u;
  for (std::size_t i = 0; i < 40; ++i) {
    const std::size_t c = i / 2;
    const char16_t ch = c < options_.password.size() ? options_.password[c] : u'\0';
    const auto b = static_cast<std::uint8_t>(i % 2 == 0 ? ch : ch >> 8);
    h[0x42 + i] = static_cast<std::uint8_t>(b ^ static_cast<std::uint8_t>(day >> (8 * (i % 4))));
  }
  Put16(h.data() + 0x6E, options_.sortOrder);
  std::uint64_t date;
  std::memcpy(&date, &options_.creationDate, 8);
  Put64(h.data() + 0x72, date);
  std::memcpy(h.data() + 0x98,
              "\x54\x06\x00\x00"
              "4.0",
              8);
  static const std::uint8_t kMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
  Rc4Apply(kMaskKey, std::span(h).subspan(0x18, 128));
}

std::vector<std::uint8_t> Builder::Run(const std::vector<Table>& tables) {
  NewPage();                                   // 0 header
  const DataPage global = NewDataPage(0);      // 1 global free-page map
  const std::uint32_t catalogDef = NewPage();  // 2 MSysObjects
  const DataPage maps = NewDataPage(0);        // 3 usage-map rows
  std::uint16_t nextMap = 0;
  auto mapPointer = [&](std::uint16_t k) { return (maps.number << 8) | k; };

  // Reserve every map row first so that definitions can point at them.
  struct Plan {
    std::uint16_t owned, free;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> lvMaps;
    std::uint32_t tdef = 0;
  };
  const std::vector<Column> catalogCols = {{"Id", ColumnType::Long},
                                           {"ParentId", ColumnType::Long},
                                           {"Name", ColumnType::Text, 510, false},
                                           {"Type", ColumnType::Integer},
                                           {"Flags", ColumnType::Long},
                                           {"LvProp", ColumnType::Ole}};
  Plan catalogPlan{nextMap, static_cast<std::uint16_t>(nextMap + 1), {}};
  nextMap = static_cast<std::uint16_t>(nextMap + 2);
  catalogPlan.lvMaps.push_back({5, mapPointer(nextMap)});
  nextMap = static_cast<std::uint16_t>(nextMap + 2);
  std::vector<Plan> plans;
  for (const auto& t : tables) {
    Plan p{nextMap, static_cast<std::uint16_t>(nextMap + 1), {}};
    nextMap = static_cast<std::uint16_t>(nextMap + 2);
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      if (t.columns[c].type != ColumnType::Memo && t.columns[c].type != ColumnType::Ole) continue;
      p.lvMaps.push_back({static_cast<std::uint16_t>(c), mapPointer(nextMap)});
      nextMap = static_cast<std::uint16_t>(nextMap + 2);
    }
    plans.push_back(std::move(p));
  }
  if (nextMap > 55) throw std::runtime_error("too many usage maps for one synthetic map page");

  // Table definitions.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& t = tables[i];
    plans[i].tdef = NewPage();
    const auto def =
        Definition(t.columns, false, static_cast<std::uint32_t>(t.rows.size()),
                   mapPointer(plans[i].owned), mapPointer(plans[i].free), plans[i].lvMaps);
    PlaceDefinition(def, plans[i].tdef);
  }
  // The catalog.
  std::vector<std::vector<Value>> objects = {
      {Value(static_cast<std::int32_t>(kTablesContainer)), Value(std::int32_t{0x0F000000}),
       Value(std::string("Tables")), Value(std::int16_t{3}), Value(std::int32_t(0x80000000u)),
       Value()},
      {Value(std::int32_t{2}), Value(static_cast<std::int32_t>(kTablesContainer)),
       Value(std::string("MSysObjects")), Value(std::int16_t{1}), Value(std::int32_t(0x80000000u)),
       Value()}};
  for (std::size_t i = 0; i < tables.size(); ++i)
    objects.push_back({Value(static_cast<std::int32_t>(plans[i].tdef)),
                       Value(static_cast<std::int32_t>(kTablesContainer)), Value(tables[i].name),
                       Value(std::int16_t{1}), Value(std::int32_t{0}), Value()});
  const Placed catalogPlaced = PlaceRows(catalogDef, catalogCols, objects, {}, {});
  PlaceDefinition(
      Definition(catalogCols, true, static_cast<std::uint32_t>(objects.size()),
                 mapPointer(catalogPlan.owned), mapPointer(catalogPlan.free), catalogPlan.lvMaps),
      catalogDef);
  std::vector<std::vector<std::uint8_t>> mapRows(nextMap, std::vector<std::uint8_t>(69, 0));
  mapRows[catalogPlan.owned] = MapRow(catalogPlaced.dataPages);
  mapRows[catalogPlan.lvMaps[0].second & 0xFF] = MapRow(catalogPlaced.lvalPages);
  // Rows.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& t = tables[i];
    const Placed placed = PlaceRows(plans[i].tdef, t.columns, t.rows, t.movedRows, t.deletedBefore);
    mapRows[plans[i].owned] = MapRow(placed.dataPages);
    for (const auto& [col, ptr] : plans[i].lvMaps) mapRows[ptr & 0xFF] = MapRow(placed.lvalPages);
  }
  for (auto& row : mapRows) {
    DataPage m = Data(maps.number);
    m.Add(row, 0);
  }
  Data(global.number).Add(GlobalMapRow(), 0);
  Data(global.number).Add(std::vector<std::uint8_t>(69, 0), 0);

  Header();
  if (options_.databaseKey != 0) {
    for (std::uint32_t n = 1; n < pages_.size(); ++n) {
      const std::uint32_t k = options_.databaseKey ^ n;
      const std::uint8_t key[4] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                   static_cast<std::uint8_t>(k >> 16),
                                   static_cast<std::uint8_t>(k >> 24)};
      Rc4Apply(key, pages_[n]);
    }
  }
  std::vector<std::uint8_t> out;
  out.reserve(pages_.size() * kPage);
  for (const auto& p : pages_) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

std::vector<std::uint8_t> Build(const std::vector<Table>& tables, const Options& options) {
  return Builder(options).Run(tables);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace vorenta::jet::synth
