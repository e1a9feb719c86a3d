// create: a new, empty contact book with tables data and Pass, the Pass row
// holding the management password's cipher text.

#include "crypto/Unit_DESCrypt.h"
#include "storage/NewBook.h"
#include "text/Gbk.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

void Create(const CommandLine& cl, const settings::Settings& s, std::ostream&) {
  cl.RequirePositional(1, 1);
  const auto management = cl.Option("password");
  if (!management) throw UsageError("--password MGMT is required");
  storage::NewBookOptions options;
  options.databasePassword = cl.Option("db-password").value_or(s.DatabasePassword);
  // The cipher works on GBK bytes, as the program's login gate does.
  options.passwordCipherHex =
      crypto::EncryptToHex(text::Utf8ToGbk(*management), text::Utf8ToGbk(s.PasswordKeyText));
  storage::CreateBook(cl.positional[0], options);
}

}  // namespace

void AddCreateCommand(std::vector<Command>& commands) {
  commands.push_back(
      {"create",
       "create FILE --password MGMT [--db-password P]   new book with tables data and Pass",
       {"password", "db-password"},
       Create});
}

}  // namespace vorenta::udbtool
