#include <unistd.h>

#include <climits>

#include "tools/udbtool/CommandLine.h"

namespace vorenta::udbtool {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./";
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

void UseBinaryStandardOutput() {}

}  // namespace vorenta::udbtool
