#include "text/RegularFile.h"

#include <stdexcept>

namespace vorenta::text {

RegularFileRead ReadRegularFile(const std::filesystem::path& path) {
  RegularFileOpen opened = OpenRegularFile(path);
  if (opened.outcome != RegularFileOutcome::kRead) return {opened.outcome, {}, opened.kind};
  RegularFileRead result{RegularFileOutcome::kRead, {}, {}};
  char buffer[65536];
  try {
    while (const std::size_t n = opened.file->Read(buffer, sizeof buffer))
      result.bytes.append(buffer, n);
  } catch (const std::runtime_error&) {
    return {RegularFileOutcome::kReadFailed, {}, {}};
  }
  return result;
}

}  // namespace vorenta::text
