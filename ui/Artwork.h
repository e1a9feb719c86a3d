#pragma once
// The pictures and icons compiled into the program, loaded once.
#include "toolkit/Win32.h"

namespace vorenta::ui {

struct Artwork {
  HBITMAP banner;    // 716x56
  HBITMAP about;     // 300x296
  HICON windowIcon;  // 16x16
  HICON trayIcon;    // 32x32
};

// Null members where the executable carries no such resource.
const Artwork& TheArtwork();

}  // namespace vorenta::ui
