#include "tools/udbtool/RecordExport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "records/RecordStatements.h"
#include "storage/jet/TextCodec.h"
#include "storage/sql/FieldText.h"
#include "tools/udbtool/InOrder.h"

namespace vorenta::udbtool {

namespace {

// Large enough that a write is rare, small enough to stay in the caches.
constexpr std::size_t kBufferSize = 256 * 1024;

}  // namespace

TextBuffer::TextBuffer(std::ostream* out) : out_(out), buffer_(kBufferSize) {}

char* TextBuffer::RoomAfterWriteOut(std::size_t size) {
  if (out_) WriteOut();
  // A record larger than the buffer, or a part kept whole: room for it.
  if (used_ + size > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), used_ + size));
  return buffer_.data() + used_;
}

void TextBuffer::Put(std::string_view text) {
  // A part's text is mostly too large to be worth a copy into the buffer.
  if (out_ && text.size() >= buffer_.size() - used_) {
    WriteOut();
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  Advance(std::copy(text.begin(), text.end(), Room(text.size())));
}

void TextBuffer::WriteOut() {
  if (!out_) return;
  out_->write(buffer_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

namespace {

using records::Column;

// The place of each record column in table data, and which of them are
// texts, read from their stored bytes.
struct RecordColumns {
  explicit RecordColumns(const jet::Table& table) {
    for (std::size_t c = 0; c < records::kColumnCount; ++c) {
      const jet::Column* column = table.FindColumn(records::kRecordColumns[c]);
      if (!column)
        throw std::runtime_error("table data has no column " +
                                 std::string(records::kRecordColumns[c]));
      positions[c] = static_cast<std::size_t>(column - table.Columns().data());
      text[c] = column->type == jet::ColumnType::Text || column->type == jet::ColumnType::Memo;
      if (!text[c]) decoded.push_back(positions[c]);
    }
  }
  std::size_t Key() const { return positions[static_cast<std::size_t>(Column::BianHao)]; }

  std::array<std::size_t, records::kColumnCount> positions{};
  std::array<bool, records::kColumnCount> text{};
  std::vector<std::size_t> decoded;  // what a scan decodes: the columns that are not texts
};

// The texts of one record at a time, each field's UTF-8 in one buffer kept
// from row to row: a text straight from its stored bytes, any other field
// (编号) as its text form.
class RecordTexts {
 public:
  explicit RecordTexts(const RecordColumns& columns) : columns_(columns) {}

  // The record at the cursor, valid until the next call.
  const records::RecordView& Of(const jet::Cursor& cursor) {
    used_ = 0;
    for (std::size_t c = 0; c < records::kColumnCount; ++c) {
      const std::size_t position = columns_.positions[c];
      if (!columns_.text[c]) {
        AddValue(c, cursor.Values()[position]);
        continue;
      }
      if (const std::optional<jet::LongValueBytes> stored =
              cursor.CurrentRow().StoredText(position)) {
        char* start = Room(jet::StoredTextUtf8Bound(stored->bytes));
        used_ = static_cast<std::size_t>(jet::WriteStoredTextUtf8(stored->bytes, start) -
                                         buffer_.data());
      }
      ends_[c] = used_;
    }
    return View();
  }
  // The record of `values`, a row read with every record column.
  const records::RecordView& Of(const std::vector<jet::Value>& values) {
    used_ = 0;
    for (std::size_t c = 0; c < records::kColumnCount; ++c)
      AddValue(c, values[columns_.positions[c]]);
    return View();
  }

 private:
  char* Room(std::size_t size) {
    if (used_ + size > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), used_ + size));
    return buffer_.data() + used_;
  }
  void Add(std::size_t c, const std::string& text) {
    used_ = static_cast<std::size_t>(std::copy(text.begin(), text.end(), Room(text.size())) -
                                     buffer_.data());
    ends_[c] = used_;
  }
  void AddValue(std::size_t c, const jet::Value& value) {
    // 编号, a Long, as FieldText writes it, without a string between.
    if (const auto* number = value.GetIf<std::int32_t>()) {
      char* start = Room(kLongDigits);
      used_ = static_cast<std::size_t>(std::to_chars(start, start + kLongDigits, *number).ptr -
                                       buffer_.data());
      ends_[c] = used_;
      return;
    }
    Add(c, sql::FieldText(value));
  }
  // The views, made once every field is in: the buffer may have moved.
  const records::RecordView& View() {
    std::size_t start = 0;
    for (std::size_t c = 0; c < records::kColumnCount; ++c) {
      view_[c] = std::string_view(buffer_.data() + start, ends_[c] - start);
      start = ends_[c];
    }
    return view_;
  }

  static constexpr std::size_t kLongDigits = 11;  // "-2147483648"

  const RecordColumns& columns_;
  std::vector<char> buffer_ = std::vector<char>(4096);
  std::size_t used_ = 0;
  std::array<std::size_t, records::kColumnCount> ends_{};
  records::RecordView view_;
};

// A table is read in parts of this many data pages: enough rows that handing
// a part to a thread costs little beside reading it.
constexpr std::size_t kPartPages = 64;

// The data pages of part `i`.
std::vector<std::uint32_t> PartPages(const std::vector<std::uint32_t>& pages, std::size_t i) {
  const auto first = pages.begin() + static_cast<std::ptrdiff_t>(i * kPartPages);
  const auto last =
      pages.begin() + static_cast<std::ptrdiff_t>(std::min((i + 1) * kPartPages, pages.size()));
  return {first, last};
}

std::size_t PartCount(const std::vector<std::uint32_t>& pages) {
  return (pages.size() + kPartPages - 1) / kPartPages;
}

double KeyOf(const jet::Cursor& cursor, std::size_t key) {
  return sql::FieldNumber(cursor.Values()[key]).value_or(-1);
}

// What the scan of 编号 over some rows found: whether they ascend, and the
// first and last keys.
struct KeyRun {
  bool ascending = true;
  std::optional<double> first, last;
  std::exception_ptr failure;

  void Take(double key) {
    if (last && key < *last) ascending = false;
    if (!first) first = key;
    last = key;
  }
  // The rows of `next`, which follow these.
  void Take(const KeyRun& next) {
    if (!next.first) return;
    Take(*next.first);
    ascending = ascending && next.ascending;
    last = next.last;
  }
};

// Whether the keys of `table` ascend in its stored order.
bool KeysAscend(const jet::Table& table, const RecordColumns& columns,
                const std::vector<std::uint32_t>& pages, unsigned threads) {
  const std::array<std::size_t, 1> key = {columns.Key()};
  KeyRun whole;
  InOrder<KeyRun>(
      PartCount(pages), threads,
      [&](std::size_t i) {
        KeyRun run;
        try {
          for (jet::Cursor c = table.Scan(jet::RowOrder::Jet, key, PartPages(pages, i));
               run.ascending && c.Next();)
            run.Take(KeyOf(c, key[0]));
        } catch (...) {
          run.failure = std::current_exception();
        }
        return run;
      },
      [&](std::size_t, KeyRun& run) {
        if (run.failure) std::rethrow_exception(run.failure);
        whole.Take(run);
      });
  return whole.ascending;
}

// One part's records, formatted apart, and what stopped it, if anything.
struct FormattedPart {
  std::unique_ptr<TextBuffer> text;
  std::exception_ptr failure;
};

// The records of `pages` into `out`, each whole, in their stored order.
void FormatRows(const jet::Table& table, const RecordColumns& columns,
                std::vector<std::uint32_t> pages, const RecordFormatter& format, TextBuffer& out) {
  RecordTexts texts(columns);
  for (jet::Cursor c = table.Scan(jet::RowOrder::Jet, columns.decoded, std::move(pages)); c.Next();)
    format(texts.Of(c), out);
}

// Every record in stored order: on this thread, or formatted in parts on
// `threads` threads and put in order.
void WriteRecordsInStoredOrder(const jet::Table& table, const RecordColumns& columns,
                               std::vector<std::uint32_t> pages, const RecordFormatter& format,
                               TextBuffer& out, unsigned threads) {
  const std::size_t parts = PartCount(pages);
  if (threads <= 1 || parts <= 1) return FormatRows(table, columns, std::move(pages), format, out);
  Spares<TextBuffer> buffers;
  InOrder<FormattedPart>(
      parts, threads,
      [&](std::size_t i) {
        FormattedPart part{buffers.Take([] { return std::make_unique<TextBuffer>(nullptr); }),
                           nullptr};
        try {
          const RecordFormatter own = format;  // its state (a UID's buffer) is the thread's own
          FormatRows(table, columns, PartPages(pages, i), own, *part.text);
        } catch (...) {
          part.failure = std::current_exception();  // goes on once the records before it are out
        }
        return part;
      },
      [&](std::size_t, FormattedPart& part) {
        const std::span<const char> text = part.text->Text();
        out.Put({text.data(), text.size()});
        if (part.failure) std::rethrow_exception(part.failure);
        part.text->Clear();
        buffers.Give(std::move(part.text));
      });
}

}  // namespace

void WriteRecordsByKey(jet::Table& table, const RecordFormatter& format, TextBuffer& out,
                       unsigned threads) {
  const RecordColumns columns(table);
  std::vector<std::uint32_t> pages = table.DataPages();
  if (KeysAscend(table, columns, pages, threads))
    return WriteRecordsInStoredOrder(table, columns, std::move(pages), format, out, threads);
  const std::array<std::size_t, 1> key = {columns.Key()};
  std::vector<std::pair<double, jet::RowId>> keys;
  for (jet::Cursor c = table.Scan(jet::RowOrder::Jet, key); c.Next();)
    keys.emplace_back(KeyOf(c, key[0]), c.Id());
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  RecordTexts texts(columns);
  for (const auto& [k, id] : keys) format(texts.Of(table.ReadRow(id, columns.positions)), out);
}

}  // namespace vorenta::udbtool
