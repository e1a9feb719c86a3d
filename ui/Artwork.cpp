#include "ui/Artwork.h"

#include "resources/ResourceIds.h"

namespace vorenta::ui {
namespace {

HANDLE LoadResourceImage(int id, UINT type, int size) {
  // LR_SHARED: the system keeps one copy and frees it with the process.
  return LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), type, size, size,
                    LR_SHARED | (type == IMAGE_BITMAP ? LR_CREATEDIBSECTION : 0));
}

}  // namespace

const Artwork& TheArtwork() {
  static const Artwork artwork{
      static_cast<HBITMAP>(LoadResourceImage(IDB_BANNER, IMAGE_BITMAP, 0)),
      static_cast<HBITMAP>(LoadResourceImage(IDB_ABOUT, IMAGE_BITMAP, 0)),
      static_cast<HICON>(LoadResourceImage(IDI_WINDOW, IMAGE_ICON, 16)),
      static_cast<HICON>(LoadResourceImage(IDI_TRAY, IMAGE_ICON, 32)),
  };
  return artwork;
}

}  // namespace vorenta::ui
