#include "bench/support/ContactBook.h"

#include <optional>

#include "storage/NewBook.h"
#include "storage/jet/Database.h"
#include "storage/jet/Pager.h"

namespace vorenta::bench {

void MakeContactBook(const std::string& path, int rows, const std::string& databasePassword) {
  storage::CreateBook(path, {databasePassword, "0123456789ABCDEF"});
  auto db = std::make_unique<jet::Database>(
      jet::Database::Open(path, databasePassword, jet::Access::kReadWrite));
  const char* categories[] = {"网站帐号", "论坛帐号", "邮箱帐号", "QQ帐号", "银行帐号", "游戏帐号"};
  const char* families[] = {"王", "李", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐",
                            "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗", "郑",
                            "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹", "彭",
                            "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡", "余",
                            "杜", "叶", "程", "苏", "魏", "吕", "丁", "任", "沈", "张"};
  // Committed in steps, so that the pages a change holds in memory stay
  // bounded however many rows there are.
  constexpr int kRowsPerCommit = 50'000;
  std::optional<jet::WriteScope> scope;
  for (int i = 0; i < rows; ++i) {
    if (i % kRowsPerCommit == 0) {
      if (scope) scope->Commit();
      scope.emplace(db->Pages());
    }
    using jet::Value;
    const std::string n = std::to_string(i);
    db->Insert("data", {{"分类", Value(std::string(categories[i % 6]))},
                        {"姓名", Value(std::string(families[(i * 7) % 50]) + "某" + n)},
                        {"QQ", Value(std::to_string(100000 + i))},
                        {"手机", Value("138" + std::to_string(10000000 + i))},
                        {"电话", Value("(010) 6555" + n)},
                        {"传真", Value(std::string())},
                        {"地址", Value("北京市海淀区某路" + n + "号")},
                        {"邮箱", Value("user" + n + "@example.com")},
                        {"主页", Value("http://www.example.com/" + n)},
                        {"备注", Value("第" + n + "条记录的备注\r\n第二行")}});
  }
  if (scope) scope->Commit();
}

}  // namespace vorenta::bench
