// create: a new, empty contact book with tables data and Pass, the Pass row
// holding the management password's cipher text.

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "crypto/Unit_DESCrypt.h"
#include "records/ManagementPassword.h"
#include "storage/NewBook.h"
#include "text/Gbk.h"
#include "text/Utf8Path.h"
#include "tools/udbtool/Commands.h"
#include "tools/udbtool/Terminal.h"

namespace vorenta::udbtool {
namespace {

std::string PasswordCipher(const std::string& password, const settings::Settings& s) {
  // The cipher works on GBK bytes, as the program's login gate does.
  return crypto::EncryptToHex(text::Utf8ToGbk(password), text::Utf8ToGbk(s.PasswordKeyText));
}

std::string AskLine(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::optional<std::string> line = ReadSecretLine();
  if (!line) throw std::runtime_error("standard input ended before the password was given");
  return *line;
}

// The password typed twice, refused unless the login window could take it:
// a book whose password cannot be typed there can never be opened.
std::string AskPassword(const CommandLine& cl, const settings::Settings& s) {
  const std::string password = AskLine(cl.Option("prompt").value_or("Management password: "));
  const std::string again = AskLine(cl.Option("prompt-again").value_or("The same again: "));
  if (password.empty()) throw AnswerRefused("the password is empty");
  if (!records::HoldsOnlyPasswordCharacters(password))
    throw AnswerRefused(
        "the password may hold only digits and ASCII letters, as the login window takes no "
        "other character");
  if (password != again) throw AnswerRefused("the two passwords differ");
  constexpr size_t kLongest = storage::kPasswordCipherWidth / 16 * 8;
  if (PasswordCipher(password, s).size() > storage::kPasswordCipherWidth)
    throw AnswerRefused("the password is longer than " + std::to_string(kLongest) +
                        " characters, more than the book can hold");
  return password;
}

std::string ManagementPassword(const CommandLine& cl, const settings::Settings& s) {
  const auto given = cl.Option("password");
  const bool ask = cl.Flag("password-stdin");
  if (given && ask) throw UsageError("give either --password MGMT or --password-stdin");
  if (given) return *given;
  if (!ask) throw UsageError("--password MGMT or --password-stdin is required");
  // Asked only once the book could be made, not to have it typed in vain.
  if (std::filesystem::exists(text::PathOf(cl.positional[0])))
    throw std::runtime_error("The file '" + cl.positional[0] + "' already exists.");
  return AskPassword(cl, s);
}

void Create(const CommandLine& cl, const settings::Settings& s, std::ostream&) {
  cl.RequirePositional(1, 1);
  storage::NewBookOptions options;
  options.passwordCipherHex = PasswordCipher(ManagementPassword(cl, s), s);
  options.databasePassword = cl.Option("db-password").value_or(s.DatabasePassword);
  storage::CreateBook(cl.positional[0], options);
}

}  // namespace

void AddCreateCommand(std::vector<Command>& commands) {
  commands.push_back(
      {"create",
       "create FILE --password MGMT | --password-stdin [--prompt T] [--prompt-again T] "
       "[--db-password P]   new book with tables data and Pass",
       {"password", "db-password", "prompt", "prompt-again"},
       Create,
       {"password-stdin"}});
}

}  // namespace vorenta::udbtool
