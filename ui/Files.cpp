#include "ui/Files.h"

#include "toolkit/Text.h"

namespace vorenta::ui {

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(toolkit::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace vorenta::ui
