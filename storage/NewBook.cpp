#include "storage/NewBook.h"

#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"
#include "storage/jet/NewFile.h"

namespace vorenta::storage {
namespace {

using jet::ColumnType;
using jet::ErrorKind;
using jet::FileSystem;
using jet::JetError;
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
  db.CreateTable({"Pass", {{"密码", T::Text, kPasswordCipherWidth}}, {}});
  db.Insert("Pass", {{"密码", Value(options.passwordCipherHex)}});
}

}  // namespace

void CreateBook(const std::string& path, const NewBookOptions& options, FileSystem& fs) {
  if (fs.Exists(path)) throw JetError(ErrorKind::Io, "The file '" + path + "' already exists.");
  // The book is written whole under another name and only then given its
  // own, in one step: whatever happens on the way, there is a complete book
  // or none.
  jet::WriteAsNewFile(path, fs, [&](const std::string& draft) { WriteBook(draft, options, fs); });
}

}  // namespace vorenta::storage
