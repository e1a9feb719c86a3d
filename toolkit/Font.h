#pragma once
// A font by face, character height and colour; the HFONT comes from a cache
// that lives as long as the program.
#include "toolkit/Win32.h"

namespace vorenta::toolkit {

// The system window-text colour, whatever it is set to.
constexpr COLORREF kWindowTextColor = CLR_INVALID;

struct Font {
  const char* name = "宋体";  // UTF-8 face name
  int height = 13;            // character height in pixels, without internal leading
  COLORREF color = kWindowTextColor;
};

HFONT FontHandle(const Font& font);
// The colour to paint with: the system's window-text colour for the default.
COLORREF TextColor(const Font& font);

}  // namespace vorenta::toolkit
