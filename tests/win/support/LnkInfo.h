#pragma once
// Reads a shell link (".lnk") with lnkinfo from liblnk-utils, an independent
// reader that runs on the host: what the shell would follow, checked by a
// program that shares no code with the one that wrote the link.
#include <filesystem>
#include <string>

namespace vorenta::testing {

struct LnkInfo {
  std::string localPath;         // the target, as a local path
  std::string workingDirectory;  // empty when the link has none
  std::string output;            // all that lnkinfo printed, for failure messages
};

// Throws std::runtime_error when lnkinfo cannot be run or prints no link
// information (a file that is not a shell link).
LnkInfo ReadWithLnkinfo(const std::filesystem::path& link);

}  // namespace vorenta::testing
