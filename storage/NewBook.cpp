#include "storage/NewBook.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/Journal.h"

namespace vorenta::storage {
namespace {

using jet::ColumnType;
using jet::DiskFiles;
using jet::ErrorKind;
using jet::FileSystem;
using jet::JetError;
using jet::JournalPath;
using jet::Value;

void WriteBook(const std::string& path, const NewBookOptions& options, FileSystem& fs) {
  jet::Database db = jet::Database::CreateEmpty(path, options.databasePassword, fs);
  using T = ColumnType;
  db.CreateTable({"data",
                  {{"编号", T::Long, 0, true},
                   {"分类", T::Text, 255},
                   {"姓名", T::Text, 255},
                   {"QQ", T::Text, 255},
                   {"手机", T::Text, 255},
                   {"电话", T::Text, 255},
                   {"传真", T::Text, 255},
                   {"邮箱", T::Text, 255},
                   {"主页", T::Text, 255},
                   {"备注", T::Memo},
                   {"地址", T::Text, 255}},
                  {{"PrimaryKey", {"编号"}, true, true}}});
  db.CreateTable({"Pass", {{"密码", T::Text, 255}}, {}});
  db.Insert("Pass", {{"密码", Value(options.passwordCipherHex)}});
}

// A name beside the book, of this creation alone: two creations at once
// never write into one draft.
std::string DraftPath(const std::string& path) {
  std::random_device random;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "-creating-%08x%08x", random(),
                static_cast<unsigned>(now));
  return path + suffix;
}

void RemoveDraft(const std::string& draft) {
  try {  // on the disk itself: the file system that failed may fail again
    DiskFiles().Remove(JournalPath(draft));
    DiskFiles().Remove(draft);
  } catch (...) {
  }
}

}  // namespace

void CreateBook(const std::string& path, const NewBookOptions& options, FileSystem& fs) {
  if (fs.Exists(path)) throw JetError(ErrorKind::Io, "The file '" + path + "' already exists.");
  // The book is written whole under another name and only then given its
  // own, in one step: whatever happens on the way, there is a complete book
  // or none.
  const std::string draft = DraftPath(path);
  try {
    WriteBook(draft, options, fs);
    fs.RenameToNew(draft, path);
  } catch (...) {
    RemoveDraft(draft);
    throw;
  }
}

}  // namespace vorenta::storage
