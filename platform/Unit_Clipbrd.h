#pragma once
// The system clipboard, opened under a reference count by one shared object
// per process. The program only ever empties it.
#include "toolkit/Win32.h"

namespace vorenta::platform {

class TClipboard {
 public:
  TClipboard() = default;
  TClipboard(const TClipboard&) = delete;
  TClipboard& operator=(const TClipboard&) = delete;
  virtual ~TClipboard();

  // Empties the system clipboard; throws "Cannot open clipboard" when
  // another program holds it open, and then leaves its contents alone.
  virtual void EmptyContents();
  // Undoes one Acquire; the last one closes the system clipboard. Without
  // an open Acquire it does nothing.
  virtual void Release();
  // Opens the system clipboard, owned by the application window (or, when
  // there is none, a hidden window of its own), or only counts when it is
  // open already. Throws "Cannot open clipboard" when the system refuses,
  // with the count as it was.
  virtual void Acquire();

  int OpenCount() const { return openCount_; }

 protected:
  // The private window's message handler: the system's default handling.
  virtual LRESULT WindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK PrivateWindowProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
  void MakePrivateWindow();
  void DropClipboardWindow();

  int openCount_ = 0;
  HWND clipboardWindow_ = nullptr;
  bool privateWindow_ = false;
  bool emptied_ = false;  // false whenever the clipboard is opened; nothing reads it
};

// The process's one clipboard object, made on first use; it lives until the
// program ends.
TClipboard& SharedClipboard();

}  // namespace vorenta::platform
