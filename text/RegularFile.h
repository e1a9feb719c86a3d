#pragma once
// Reading a whole file that must be a regular one (the settings, the category
// file, a record file to import). The file is opened first, without waiting
// on a pipe that nobody writes, and what was opened is then asked what it
// is: a name that changes between a look at the path and the open cannot
// slip a pipe, a device or a folder in.
#include <filesystem>
#include <string>

namespace vorenta::text {

struct RegularFileRead {
  enum class Outcome {
    kRead,        // `bytes` holds the whole file
    kCannotOpen,  // missing, or not open to us
    kNotRegular,  // `kind` says what it is instead
    kReadFailed,  // opened, but reading failed part-way
  };
  Outcome outcome = Outcome::kCannotOpen;
  std::string bytes;
  // For kNotRegular: "a folder" or "a pipe, a socket or a device".
  std::string kind;
};

RegularFileRead ReadRegularFile(const std::filesystem::path& path);

}  // namespace vorenta::text
