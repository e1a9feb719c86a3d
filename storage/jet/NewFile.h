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
// Drafts left by a writer that was killed first go (see
// RemoveAbandonedDrafts), as later runs of the same writing find them.
void WriteAsNewFile(const std::string& path, FileSystem& fs,
                    const std::function<void(const std::string& draft)>& write);

// Removes, from the disk, every draft (and its journal) whose name starts
// with `prefix`'s file name in `prefix`'s folder and that no open file holds:
// a draft is locked (RandomFile::TryLockAsDraft) from its creation by the
// pager that makes it until that pager closes, so only a dead writer's draft
// is found unlocked. A folder that cannot be read removes nothing.
void RemoveAbandonedDrafts(const std::string& prefix);

}  // namespace vorenta::jet
