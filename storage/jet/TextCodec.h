#pragma once
// Jet 4 text: UTF-16LE, or Jet's "Unicode compression": a value that starts
// FF FE is read from the third byte on in runs, starting with one byte per
// character (the high byte 0 left out), switching to two bytes per character
// and back at each 0x00 byte. Jet uses it only when it makes the value
// shorter, so the two bytes FF FE alone are the character U+FEFF.

#include <string>

#include "storage/jet/Coding.h"

namespace vorenta::jet {

// The UTF-16 text stored in `bytes` (compressed or not). A trailing odd byte
// is ignored.
std::u16string DecodeJetText16(ByteSpan bytes);
// The same as UTF-8 (a lone surrogate becomes U+FFFD).
std::string DecodeJetText(ByteSpan bytes);

}  // namespace vorenta::jet
