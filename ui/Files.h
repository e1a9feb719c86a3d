#pragma once
// File-system questions the windows ask, with UTF-8 paths.
#include <string>

namespace vorenta::ui {

// True when `path` names an existing file (not a folder).
bool FileExists(const std::string& path);

}  // namespace vorenta::ui
