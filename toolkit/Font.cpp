#include "toolkit/Font.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "toolkit/Text.h"

namespace vorenta::toolkit {
namespace {

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using FontPtr = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

}  // namespace

HFONT FontHandle(const Font& font) {
  static std::map<std::pair<std::string, int>, FontPtr> cache;
  auto& slot = cache[{font.name, font.height}];
  if (!slot) {
    LOGFONTW lf{};
    lf.lfHeight = -font.height;  // negative: character height, as the layouts give it
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    const std::wstring face = Wide(font.name);
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    slot.reset(CreateFontIndirectW(&lf));
  }
  return slot.get();
}

COLORREF TextColor(const Font& font) {
  return font.color == kWindowTextColor ? GetSysColor(COLOR_WINDOWTEXT) : font.color;
}

}  // namespace vorenta::toolkit
