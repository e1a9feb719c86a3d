#include "ui/PasswordText.h"

#include "crypto/Unit_DESCrypt.h"
#include "text/Gbk.h"
#include "toolkit/Seams.h"

namespace vorenta::ui {
namespace {

bool IsPasswordKey(wchar_t key) {
  return key == L'\b' || (key >= L'0' && key <= L'9') || (key >= L'A' && key <= L'Z') ||
         (key >= L'a' && key <= L'z');
}

}  // namespace

std::string EncryptPassword(const std::string& password, const std::string& keyText) {
  return crypto::EncryptToHex(text::Utf8ToGbk(password), text::Utf8ToGbk(keyText));
}

std::string DecryptPassword(const std::string& cipherHex, const std::string& keyText) {
  return text::GbkToUtf8(
      crypto::DecryptFromHex(text::Utf8ToGbk(cipherHex), text::Utf8ToGbk(keyText)));
}

bool PasswordCanBeStored(const std::string& password) {
  return text::GbkToUtf8(text::Utf8ToGbk(password)) == password;
}

void FilterPasswordKey(wchar_t& key) {
  if (IsPasswordKey(key)) return;
  key = 0;
  toolkit::Seams().messageBeep(1);
}

}  // namespace vorenta::ui
