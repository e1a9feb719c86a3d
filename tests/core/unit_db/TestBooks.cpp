#include "tests/core/unit_db/TestBooks.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/TempFiles.h"
#include "storage/NewBook.h"
#include "storage/Unit_DB.h"
#include "storage/jet/Database.h"
#include "storage/jet/JetError.h"

namespace vorenta::testing {

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = storage::TempFolderPath() + "vorenta-test-" + std::to_string(stamp) + "-" +
          std::to_string(counter++) + platform::kPathSeparator;
  std::filesystem::create_directories(PathOf(path_));
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(PathOf(path_), ec);
}

std::optional<std::string> FixturePath(const std::string& name) {
#ifdef _WIN32
  // The shared folder is a Unix path; Wine shows the Unix root as drive Z:.
  std::string folder = std::string("Z:") + VORENTA_SHARED;
#else
  std::string folder = VORENTA_SHARED;
#endif
  const std::string path = folder + "/fixtures/jet4/" + name;
  if (!std::filesystem::exists(PathOf(path))) return std::nullopt;
  return path;
}

std::optional<std::string> CopyFixture(const TempFolder& folder, const std::string& name,
                                       const std::string& as) {
  const std::optional<std::string> source = FixturePath(name);
  if (!source) return std::nullopt;
  const std::string target = folder.Path() + as;
  std::filesystem::copy_file(PathOf(*source), PathOf(target),
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(PathOf(target), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  return target;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const jet::JetError& e) {
    return e.what();
  }
  return "no error";
}

std::string MakeBook(const TempFolder& folder, const BookOptions& options) {
  const std::string path = folder.Path() + "_.udb";
  const std::string cipher = "0123456789ABCDEF";
  if (options.withAddress) {
    storage::CreateBook(path, {options.databasePassword, cipher});
    return path;
  }
  // The layout of a book from before the schema upgrade.
  auto db =
      std::make_unique<jet::Database>(jet::Database::CreateEmpty(path, options.databasePassword));
  using T = jet::ColumnType;
  db->CreateTable({"data",
                   {{"编号", T::Long, 0, true},
                    {"分类", T::Text, 50},
                    {"姓名", T::Text, 50},
                    {"QQ", T::Text, 50},
                    {"手机", T::Text, 50},
                    {"电话", T::Text, 50},
                    {"传真", T::Text, 50},
                    {"邮箱", T::Text, 100},
                    {"主页", T::Text, 100},
                    {"备注", T::Memo}},
                   {{"PrimaryKey", {"编号"}, true, true}}});
  db->CreateTable({"Pass", {{"密码", T::Text, 255}}, {}});
  db->Insert("Pass", {{"密码", jet::Value(cipher)}});
  return path;
}

}  // namespace vorenta::testing
