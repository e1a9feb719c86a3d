#pragma once
// The shell link (".lnk") that start-up writes to the desktop.
#include <string>

namespace vorenta::platform {

// Writes "<folder>\<linkName>.lnk", a shell link to `targetPath` whose
// working directory is the target's folder, ending with a backslash; nothing
// else of the link is set. The folder:
//   - `specialFolder` 0 or above (a CSIDL code): that special folder's path,
//     whatever `linkFolder` says;
//   - `specialFolder` -1 and no `linkFolder`: the desktop (CSIDL_DESKTOP);
//   - `specialFolder` below 0 and a `linkFolder`: that folder, with one
//     trailing separator dropped; it must be an existing directory;
//   - `specialFolder` below -1 and no `linkFolder`: none.
// An empty `linkName` takes the target's file name without its extension
// (abc.def.exe gives abc.def). A link of that name is replaced.
//
// True when the link file was saved; false, and nothing written, when the
// target file does not exist, there is no folder or it is not a directory,
// or the save fails. Throws std::runtime_error when the shell link object
// cannot be had (COM not initialised on this thread, for one): start-up
// initialises COM first. Texts are UTF-8; the shell sees them in the ANSI
// code page.
bool CreateShortcut(const std::string& targetPath, const std::string& linkName,
                    const std::string& linkFolder, int specialFolder = -1);

}  // namespace vorenta::platform
