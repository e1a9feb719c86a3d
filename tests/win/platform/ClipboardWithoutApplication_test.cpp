// The clipboard object in a program that has no application window: it opens
// the clipboard with a hidden window of its own, for the time it is open.
#include <gtest/gtest.h>

#include "platform/Unit_Clipbrd.h"
#include "tests/win/support/ClipboardText.h"
#include "toolkit/Application.h"

namespace vorenta::platform {
namespace {

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

TEST(ClipboardWithoutApplication, OpensWithAPrivateWindowThatGoesWithTheLastRelease) {
  ASSERT_EQ(toolkit::ApplicationWindowHandle(), nullptr);
  ASSERT_TRUE(testing::PutClipboardText(L"no application"));
  TClipboard& clipboard = SharedClipboard();
  clipboard.Acquire();
  HWND window = GetOpenClipboardWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ClassOf(window), L"TClipboardWindow");
  EXPECT_FALSE(IsWindowVisible(window));
  clipboard.EmptyContents();  // nested in the open one
  EXPECT_EQ(GetOpenClipboardWindow(), window);
  clipboard.Release();
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(testing::ClipboardHoldsText());
}

}  // namespace
}  // namespace vorenta::platform
