#pragma once
// Bytes read in pieces from start to end (a file, a text in memory), so that
// a reader of a large file holds only the piece it works on.

#include <cstddef>
#include <string_view>

namespace vorenta::text {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `size` bytes of `buffer`; returns how many, 0 only at the
  // end. Throws std::runtime_error when reading fails.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
};

// The bytes of a text in memory, which must outlive the source.
class TextByteSource : public ByteSource {
 public:
  explicit TextByteSource(std::string_view text) : text_(text) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::string_view piece = text_.substr(0, size);
    piece.copy(buffer, piece.size());
    text_.remove_prefix(piece.size());
    return piece.size();
  }

 private:
  std::string_view text_;
};

}  // namespace vorenta::text
