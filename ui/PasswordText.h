#pragma once
// The management password as the book keeps it and as it may be typed.
#include <string>

namespace vorenta::ui {

// The stored form is the DES hexadecimal cipher text of the password's GBK
// bytes, so that a book reads the same on every machine; the program holds
// UTF-8. A text that is no cipher text decrypts to the empty text.
std::string EncryptPassword(const std::string& password, const std::string& keyText);
std::string DecryptPassword(const std::string& cipherHex, const std::string& keyText);
// False for a password that holds a character the login field's filter
// drops (anything but digits and ASCII letters), however it came into the
// edit (pasted, dropped, put there by another program): once stored, nobody
// could type it at the login again.
bool PasswordCanBeTyped(const std::string& password);

// The character filter of every password field: backspace, digits and ASCII
// letters pass; any other key is discarded (set to 0) with the message beep.
void FilterPasswordKey(wchar_t& key);
// The same filter for a pasted text: only its digits and ASCII letters stay,
// and a paste that loses anything beeps once.
void FilterPastedPassword(std::string& text);

}  // namespace vorenta::ui
