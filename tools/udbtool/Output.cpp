#include "tools/udbtool/Output.h"

#ifdef _WIN32
#include <io.h>  // _write, _close
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <streambuf>
#include <string_view>
#include <vector>

#include "text/RegularFile.h"
#include "text/Utf8Path.h"

namespace vorenta::udbtool {
namespace {

constexpr int kStandardOutput = 1;
constexpr std::size_t kBufferSize = 64 * 1024;

// One write of at most `size` bytes to standard output: the count written,
// or -1 with errno set.
long WriteSome(const char* data, std::size_t size) {
#ifdef _WIN32
  constexpr std::size_t kMostAtOnce = 1u << 30;
  return _write(kStandardOutput, data,
                static_cast<unsigned>(size < kMostAtOnce ? size : kMostAtOnce));
#else
  return static_cast<long>(::write(kStandardOutput, data, size));
#endif
}

int CloseStandardOutput() {
#ifdef _WIN32
  return _close(kStandardOutput);
#else
  return ::close(kStandardOutput);
#endif
}

// A stream's bytes handed on in pieces of kBufferSize; a put that throws
// (a failed write) ends the writing.
class PieceBuffer : public std::streambuf {
 public:
  explicit PieceBuffer(const std::function<void(std::string_view)>& put)
      : put_(put), space_(kBufferSize) {
    setp(space_.data(), space_.data() + space_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    HandOn();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    HandOn();
    return 0;
  }

 private:
  void HandOn() {
    const std::string_view piece(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(space_.data(), space_.data() + space_.size());
    if (!piece.empty()) put_(piece);
  }
  const std::function<void(std::string_view)>& put_;
  std::vector<char> space_;
};

}  // namespace

StandardOutput::Buffer::Buffer() : space_(kBufferSize) {
  setp(space_.data(), space_.data() + space_.size());
}

void StandardOutput::Buffer::Fail(int error) {
  failed_ = true;
  setp(nullptr, nullptr);  // nothing more is taken
  throw std::runtime_error(std::string("cannot write to standard output: ") + std::strerror(error));
}

void StandardOutput::Buffer::WriteAll(const char* data, std::size_t size) {
  if (failed_) return;
  if (size > 0) wroteAny_ = true;
  while (size > 0) {
    const long n = WriteSome(data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void StandardOutput::Buffer::WriteOut() {
  if (failed_) return;
  const char* begin = pbase();
  const std::size_t size = static_cast<std::size_t>(pptr() - begin);
  setp(space_.data(), space_.data() + space_.size());
  WriteAll(begin, size);
}

void StandardOutput::Buffer::Close() {
  if (failed_ || !wroteAny_) return;
  if (CloseStandardOutput() != 0) Fail(errno);
}

StandardOutput::Buffer::int_type StandardOutput::Buffer::overflow(int_type c) {
  WriteOut();
  if (failed_) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize StandardOutput::Buffer::xsputn(const char* s, std::streamsize n) {
  const auto size = static_cast<std::size_t>(n);
  if (failed_) return 0;
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(n));
    return n;
  }
  // Too large for what is left: what is buffered goes first, then this
  // straight, without a copy.
  WriteOut();
  WriteAll(s, size);
  return failed_ ? 0 : n;
}

int StandardOutput::Buffer::sync() {
  WriteOut();
  return failed_ ? -1 : 0;
}

StandardOutput::StandardOutput() : stream_(&buffer_) {
  // The buffer's failure goes on to the writer as it is, not as a state bit
  // that nobody looks at.
  stream_.exceptions(std::ios::badbit);
}

void StandardOutput::Finish() {
  buffer_.WriteOut();
  buffer_.Close();
}

void WriteResultFile(const std::string& path, const std::string& bytes,
                     std::ostream& standardOutput) {
  WriteResultFile(
      path, [&](std::ostream& out) { out << bytes; }, standardOutput);
}

void WriteResultFile(const std::string& path, const std::function<void(std::ostream&)>& write,
                     std::ostream& standardOutput) {
  if (path == "/dev/stdout") {
    write(standardOutput);
    return;
  }
  const text::RegularFileWrite file =
      text::WriteRegularFile(text::PathOf(path), [&](const auto& put) {
        PieceBuffer buffer(put);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);  // a failed put goes on out of the write
        write(out);
        out.flush();
      });
  using Outcome = text::RegularFileWrite::Outcome;
  switch (file.outcome) {
    case Outcome::kWritten:
      return;
    case Outcome::kNotRegular:
      throw std::runtime_error("cannot write " + path + ": it is " + file.kind + ", not a file");
    case Outcome::kWriteFailed:
      break;
  }
  std::error_code ignored;
  const bool kept = std::filesystem::exists(text::PathOf(path), ignored);
  throw std::runtime_error("cannot write " + path + ": " + file.reason +
                           (kept ? " (" + path + " is as it was)" : ""));
}

}  // namespace vorenta::udbtool
