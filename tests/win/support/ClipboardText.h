#pragma once
// The system clipboard as another program sees it, for the tests of the
// program's clearing of it (in-process and from a second process) and of
// what a paste puts into an edit.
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

// The two ways a user pastes into an edit whose key filter drops Ctrl+V: the
// context menu's paste, which sends WM_PASTE, and Shift+Insert, with the
// thread's Shift key down while the key arrives.
inline void PasteFromContextMenu(HWND edit) { SendMessageW(edit, WM_PASTE, 0, 0); }
inline void PasteWithShiftInsert(HWND edit) {
  BYTE keys[256];
  GetKeyboardState(keys);
  const BYTE shift = keys[VK_SHIFT];
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(edit, WM_KEYDOWN, VK_INSERT, 0);
  SendMessageW(edit, WM_KEYUP, VK_INSERT, 0);
  keys[VK_SHIFT] = shift;
  SetKeyboardState(keys);
}

}  // namespace vorenta::testing
