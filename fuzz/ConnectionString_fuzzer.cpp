// libFuzzer target: the connection string. Any text is read without a fault
// (a JetError for a wrong provider or no data source is a correct answer);
// and the two builders' strings read back to exactly the path and password
// they were given (input: path NUL password NUL text to read).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "storage/ConnectionString.h"
#include "storage/jet/JetError.h"

namespace {

using namespace vorenta;

void RequireRoundTrip(const std::string& built, const std::string& path,
                      const std::string& password) {
  const storage::ConnectionSettings s = storage::ParseConnectionString(built);
  fuzz::Require(s.dataSource == path, "the data source reads back as given");
  fuzz::Require(s.password == password, "the password reads back as given");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::SplitAtNul(data, size, 3);
  const std::string& path = parts[0];
  const std::string& password = parts[1];
  try {
    storage::ParseConnectionString(parts[2]);
  } catch (const jet::JetError&) {
  }
  if (!path.empty()) {
    RequireRoundTrip(storage::CompactConnectionString(path, password), path, password);
    // The book string names the folder's "_.udb".
    RequireRoundTrip(storage::BookConnectionString(path, password), path + "_.udb", password);
  }
  return 0;
}
