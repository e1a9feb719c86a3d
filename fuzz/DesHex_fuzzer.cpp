// libFuzzer target: the DES hex form (input: key text NUL text). Encrypting
// gives 16 uppercase hex digits per block, one block at least; decrypting
// that gives the text back up to its first zero byte; and decrypting the
// input itself as hex, whatever it holds, never fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/Unit_DESCrypt.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorenta;
  const std::vector<std::string> parts = fuzz::SplitAtNul(data, size, 2);
  const std::string& key = parts[0];
  const std::string& text = parts[1];

  const std::string hex = crypto::EncryptToHex(text, key);
  const size_t blocks = text.empty() ? 1 : (text.size() + 7) / 8;
  fuzz::Require(hex.size() == 16 * blocks, "16 digits per block");
  fuzz::Require(hex.find_first_not_of("0123456789ABCDEF") == std::string::npos,
                "uppercase hex digits only");
  fuzz::Require(crypto::DecryptFromHex(hex, key) == text.substr(0, text.find('\0')),
                "decrypting gives the text back");

  const std::string plain = crypto::DecryptFromHex(text, key);
  fuzz::Require(plain.find('\0') == std::string::npos, "a decrypted text ends at its zero byte");
  return 0;
}
