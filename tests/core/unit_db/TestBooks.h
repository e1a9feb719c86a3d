#pragma once
// Real books for the data-access tests: copies of the shared Jet fixtures in
// a private temporary folder (the originals are never opened in place).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "text/Utf8Path.h"

namespace vorenta::testing {

using text::PathOf;
std::string Utf8Of(const std::filesystem::path& path);

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder, ending in a path separator, as UTF-8.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The shared fixture `name` if the shared folder is there.
std::optional<std::string> FixturePath(const std::string& name);

// Copies fixture `name` into `folder` as `as`; nullopt when the fixtures are
// absent (the caller skips, visibly).
std::optional<std::string> CopyFixture(const TempFolder& folder, const std::string& name,
                                       const std::string& as);

std::string ReadWholeFile(const std::string& path);

// The message of the jet::JetError that `f` throws, or "no error".
std::string ErrorOf(const std::function<void()>& f);

struct BookOptions {
  // A book made before 地址 existed has no such column.
  bool withAddress = true;
  std::string databasePassword = "Qz7rTk2mWx9p";
};

// A new contact book "_.udb" in `folder` (tables data and Pass, one Pass row
// holding "0123456789ABCDEF"); returns its path.
std::string MakeBook(const TempFolder& folder, const BookOptions& options = {});

}  // namespace vorenta::testing

#define VORENTA_SKIP_WITHOUT_FIXTURES(path) \
  if (!(path)) GTEST_SKIP() << "shared Jet fixtures not found (VORENTA_SHARED); skipped"
