#pragma once
// The system clipboard as another program sees it, for the tests of the
// program's clearing of it (in-process and from a second process).
#include <windows.h>

#include <cstring>
#include <cwchar>

namespace vorenta::testing {

// Puts `text` on the clipboard as Unicode text, as another program would;
// false when the clipboard cannot be opened.
inline bool PutClipboardText(const wchar_t* text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text, bytes);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);  // the clipboard owns it now
  CloseClipboard();
  return true;
}

inline bool ClipboardHoldsText() { return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE; }

}  // namespace vorenta::testing
