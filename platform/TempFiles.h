#pragma once
// Thin wrappers over the system's temporary-folder and file functions, for
// the compaction routines. On Windows each is the named Win32 A function
// (texts converted between UTF-8 and the ANSI code page at the call); on
// other systems the POSIX equivalent, so the logic above runs on both.
// None of them throws: failures are reported the way the Win32 call does.

#include <string>

namespace vorenta::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// GetTempPathA into a zero-filled buffer of MAX_PATH characters; elsewhere
// $TMPDIR or "/tmp/". Empty when the call fails.
std::string SystemTempPath();

// GetTempFileNameA(folder, prefix, unique): with unique 0 the system picks a
// free name (the first three characters of the prefix, a hexadecimal number,
// ".tmp"), creates the empty file and returns its path. Empty on failure.
std::string CreateTempFileName(const std::string& folder, const std::string& prefix,
                               unsigned unique);

// DeleteFileA: false when the file could not be deleted (an empty path included).
bool DeleteFileAt(const std::string& path);

// CopyFileA(from, to, failIfExists): true when the copy succeeded.
bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists);

// Pushes the file's bytes through to the disk (FlushFileBuffers; fsync):
// true once they are there.
bool FlushFileAt(const std::string& path);

// Puts `from` in the place of `to` in one step, replacing a file there
// (MoveFileExA with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH;
// rename and a flush of the folder). Both must be on one volume. On Windows a
// `to` held open by handles that share deletion is replaced by ReplaceFileA
// instead. On failure both files stay as they were.
bool MoveFileReplacing(const std::string& from, const std::string& to);

}  // namespace vorenta::platform
