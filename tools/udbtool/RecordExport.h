#pragma once
// The records of a book's table data as export writes them: read a row at a
// time in 编号 order, each record's texts straight from their stored bytes,
// formatted by the caller's format into text that goes out in large pieces,
// so that memory stays flat however many records there are. A large table
// is formatted in parts on several threads and put in order: the same text
// on one thread as on many.

#include <cstddef>
#include <functional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "records/ContactRecord.h"
#include "storage/jet/Table.h"

namespace vorenta::udbtool {

// Text as it is made: written out to a stream whenever the buffer fills or,
// without a stream, kept (a part formatted apart, its buffer growing).
class TextBuffer {
 public:
  explicit TextBuffer(std::ostream* out);
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Room for `size` more bytes at the end, the buffer written out first if
  // need be; Advance then takes what was written there up to `end`.
  char* Room(std::size_t size) {
    return used_ + size <= buffer_.size() ? buffer_.data() + used_ : RoomAfterWriteOut(size);
  }
  void Advance(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  void Put(std::string_view text);
  // What a buffer without a stream holds.
  std::span<const char> Text() const { return {buffer_.data(), used_}; }
  void Clear() { used_ = 0; }
  // Writes out what the buffer holds (nothing without a stream).
  void WriteOut();

 private:
  char* RoomAfterWriteOut(std::size_t size);

  std::ostream* out_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Writes one record's text at the end of a buffer, whole; each thread
// formats with a copy of its own.
using RecordFormatter = std::function<void(const records::RecordView&, TextBuffer&)>;

// Every record of `table` (the book's table data, in a read scope that the
// caller holds) in 编号 order, formatted by `format` into `out`. The engine
// scans a table in its stored order, which is 编号 order unless rows were
// deleted and their room used again: a first scan of 编号 alone tells, and
// then the records are formatted in a second scan, in parts on `threads`
// threads. Otherwise the keys and row places (16 bytes a row) are sorted and
// each row read at its place. Throws std::runtime_error for a table without
// one of the record columns and what the scan throws (JetError for damage),
// after the records before the failure have gone into `out`.
void WriteRecordsByKey(jet::Table& table, const RecordFormatter& format, TextBuffer& out,
                       unsigned threads);

}  // namespace vorenta::udbtool
