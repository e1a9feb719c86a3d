#include "storage/jet/JetError.h"

namespace vorenta::jet {

void ThrowCorrupt(std::string_view file, std::uint32_t page, std::string_view what) {
  std::string message(file);
  message += " is damaged: page ";
  message += std::to_string(page);
  message += ": ";
  message += what;
  throw JetError(ErrorKind::CorruptFile, message);
}

void ThrowCorrupt(std::string_view file, std::string_view what) {
  std::string message(file);
  message += " is damaged: ";
  message += what;
  throw JetError(ErrorKind::CorruptFile, message);
}

}  // namespace vorenta::jet
