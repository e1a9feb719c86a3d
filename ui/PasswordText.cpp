#include "ui/PasswordText.h"

#include <algorithm>

#include "crypto/Unit_DESCrypt.h"
#include "records/ManagementPassword.h"
#include "text/Gbk.h"
#include "toolkit/Seams.h"

namespace vorenta::ui {
namespace {

using records::IsPasswordCharacter;

void Beep() { toolkit::Seams().messageBeep(1); }

}  // namespace

std::string EncryptPassword(const std::string& password, const std::string& keyText) {
  return crypto::EncryptToHex(text::Utf8ToGbk(password), text::Utf8ToGbk(keyText));
}

std::string DecryptPassword(const std::string& cipherHex, const std::string& keyText) {
  return text::GbkToUtf8(
      crypto::DecryptFromHex(text::Utf8ToGbk(cipherHex), text::Utf8ToGbk(keyText)));
}

bool PasswordCanBeTyped(const std::string& password) {
  return records::HoldsOnlyPasswordCharacters(password);
}

void FilterPasswordKey(wchar_t& key) {
  if (key == L'\b' || IsPasswordCharacter(key)) return;
  key = 0;
  Beep();
}

void FilterPastedPassword(std::string& text) {
  const std::size_t before = text.size();
  std::erase_if(text, [](char c) { return !IsPasswordCharacter(static_cast<unsigned char>(c)); });
  if (text.size() != before) Beep();
}

}  // namespace vorenta::ui
