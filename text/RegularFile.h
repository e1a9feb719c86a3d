#pragma once
// Whole files that must be regular ones: the settings, the category file, a
// record file to import or to export.
//
// Reading: the file is opened first, without waiting on a pipe that nobody
// writes, and what was opened is then asked what it is: a name that changes
// between a look at the path and the open cannot slip a pipe, a device or a
// folder in.
//
// Writing: the bytes go to a new file beside the target, are flushed to the
// disk, and the new file is then renamed over the target in one step, so
// that a full disk or a crash leaves the file that was there whole.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text/ByteSource.h"

namespace vorenta::text {

enum class RegularFileOutcome {
  kRead,        // opened (and, for a whole read, read to its end)
  kCannotOpen,  // missing, or not open to us
  kNotRegular,  // `kind` says what it is instead
  kReadFailed,  // opened, but reading failed part-way
};

struct RegularFileRead {
  using Outcome = RegularFileOutcome;
  Outcome outcome = Outcome::kCannotOpen;
  std::string bytes;  // kRead: the whole file
  // For kNotRegular: "a folder" or "a pipe, a socket or a device".
  std::string kind;
};

RegularFileRead ReadRegularFile(const std::filesystem::path& path);

struct RegularFileOpen {
  RegularFileOutcome outcome = RegularFileOutcome::kCannotOpen;
  std::unique_ptr<ByteSource> file;  // kRead: the file, read from its start
  std::string kind;                  // as RegularFileRead's
};

// The file opened for reading in pieces (a large file to import), with the
// same checks; its Read throws std::runtime_error with the system's reason
// when reading fails part-way.
RegularFileOpen OpenRegularFile(const std::filesystem::path& path);

struct RegularFileWrite {
  enum class Outcome {
    kWritten,      // the target holds exactly the bytes
    kNotRegular,   // refused before anything was written; `kind` says what it is
    kWriteFailed,  // the target is as it was; `reason` is the system's word for why
  };
  Outcome outcome = Outcome::kWriteFailed;
  std::string kind;    // as RegularFileRead's
  std::string reason;  // e.g. "No space left on device"
};

// Creates the file at `path` or replaces its whole content with `bytes`.
// A target that is a link keeps the link: the file it names is replaced. A
// replaced file keeps its permissions. The null device (/dev/null, NUL) is
// written to as it is: it keeps nothing. A folder, a pipe, a socket or any
// other device is refused at once, never opened, so nothing waits on it.
// On Windows, a target held open by another program is tried again for
// about a second before the write fails.
RegularFileWrite WriteRegularFile(const std::filesystem::path& path, std::string_view bytes);

// A file's bytes made while the file is written (an export of many records),
// so that they need not all be in memory: `produce` hands each piece to
// `put` in order.
using FileContent = std::function<void(const std::function<void(std::string_view piece)>& put)>;

// The same, the bytes from `produce`. A failed write ends `produce` (put
// throws out of it, and the outcome says why); an exception of `produce`'s
// own leaves the target as it was, removes the file beside it, and goes on.
RegularFileWrite WriteRegularFile(const std::filesystem::path& path, const FileContent& produce);

// Where WriteRegularFile puts the bytes first: beside `target`, under a name
// of this process's own, so that two programs writing one file at once each
// write a whole file, and the last rename wins. Removed on every failure.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target);

}  // namespace vorenta::text
