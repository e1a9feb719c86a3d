// encrypt / decrypt: the password cipher text as the program stores it. The
// cipher works on GBK bytes, so the UTF-8 arguments are converted first.

#include "crypto/Unit_DESCrypt.h"
#include "text/Gbk.h"
#include "tools/udbtool/Commands.h"

namespace vorenta::udbtool {
namespace {

std::string KeyText(const CommandLine& cl, const settings::Settings& s) {
  return text::Utf8ToGbk(cl.Option("key").value_or(s.PasswordKeyText));
}

void Encrypt(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(1, 1);
  out << crypto::EncryptToHex(text::Utf8ToGbk(cl.positional[0]), KeyText(cl, s)) << '\n';
}

void Decrypt(const CommandLine& cl, const settings::Settings& s, std::ostream& out) {
  cl.RequirePositional(1, 1);
  out << text::GbkToUtf8(crypto::DecryptFromHex(cl.positional[0], KeyText(cl, s))) << '\n';
}

}  // namespace

void AddCryptoCommands(std::vector<Command>& commands) {
  commands.push_back(
      {"encrypt", "encrypt TEXT [--key K]   hexadecimal cipher text of TEXT", {"key"}, Encrypt});
  commands.push_back(
      {"decrypt", "decrypt HEX [--key K]    text back from its cipher text", {"key"}, Decrypt});
}

}  // namespace vorenta::udbtool
