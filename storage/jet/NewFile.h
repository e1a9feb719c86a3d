#pragma once
// A new file made whole or not at all: it is written under a name of its own
// beside its place (a draft), and only then given its name, in one step.

#include <functional>
#include <string>

#include "storage/jet/FileIO.h"

namespace vorenta::jet {

// Calls `write` with the draft's path, then renames the draft to `path`
// (never over an existing file). On any failure the draft and its journal
// are removed, nothing has `path`, and the error goes on.
void WriteAsNewFile(const std::string& path, FileSystem& fs,
                    const std::function<void(const std::string& draft)>& write);

}  // namespace vorenta::jet
