#pragma once
// Where udbtool's results go, every write checked: a failure (a full disk, a
// closed pipe, a file size limit) ends the command with exit status 1 and
// the system's reason, never a result lost without a word.

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace vorenta::udbtool {

// Standard output through a buffer of its own. The stream throws the write's
// failure (std::runtime_error) from the write that meets it, so that a long
// dump stops at once.
class StandardOutput {
 public:
  StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  std::ostream& Stream() { return stream_; }
  // Writes out what is buffered and, when anything was written, closes
  // standard output, whose close may report a failure of the writes before
  // it (a file on a network share). Throws the failure; after one, nothing
  // more is written and Finish throws no more.
  void Finish();

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer();
    void WriteOut();
    void Close();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    void WriteAll(const char* data, std::size_t size);
    [[noreturn]] void Fail(int error);
    std::vector<char> space_;
    bool wroteAny_ = false;
    bool failed_ = false;
  };
  Buffer buffer_;
  std::ostream stream_;
};

// A whole result file (export --out): written beside `path` and renamed over
// it, so that a failure leaves the file that was there. "/dev/stdout" is
// `standardOutput`; the null device takes it and keeps nothing; a folder, a
// pipe or another device is refused before anything is written. Throws
// std::runtime_error naming the path.
void WriteResultFile(const std::string& path, const std::string& bytes,
                     std::ostream& standardOutput);

// The same, the text written by `write` to the stream it is given as it goes
// (an export of many records, never all in memory). An exception of
// `write`'s own leaves the file that was there and goes on.
void WriteResultFile(const std::string& path, const std::function<void(std::ostream&)>& write,
                     std::ostream& standardOutput);

}  // namespace vorenta::udbtool
