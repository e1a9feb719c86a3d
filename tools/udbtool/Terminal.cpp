#include "tools/udbtool/Terminal.h"

namespace vorenta::udbtool {

std::optional<std::string> ReadLineByBytes(const std::function<bool(char&)>& nextByte) {
  std::string line;
  char c = 0;
  while (nextByte(c)) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line += c;
  }
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace vorenta::udbtool
