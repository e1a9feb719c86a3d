// The shared clipboard object on the real system clipboard: the count of
// opens, emptying, and a clipboard that another window holds open.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Unit_Clipbrd.h"
#include "tests/win/support/ClipboardText.h"
#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Application.h"

namespace vorenta::platform {
namespace {

// A window of this thread other than the application window, holding the
// clipboard open for the life of the object.
class OtherHolder {
 public:
  OtherHolder()
      : window_(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                nullptr)) {
    if (!OpenClipboard(window_)) throw std::runtime_error("cannot hold the clipboard");
  }
  ~OtherHolder() {
    CloseClipboard();
    DestroyWindow(window_);
  }
  HWND Window() const { return window_; }

 private:
  HWND window_;
};

TEST(Clipboard, EmptyContentsTakesAwayWhatOthersPutThereAndLeavesItClosed) {
  ASSERT_TRUE(testing::PutClipboardText(L"网站帐号 secret"));
  ASSERT_TRUE(testing::ClipboardHoldsText());
  SharedClipboard().EmptyContents();
  EXPECT_FALSE(testing::ClipboardHoldsText());
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  SharedClipboard().EmptyContents();  // an empty clipboard stays empty
  EXPECT_EQ(CountClipboardFormats(), 0);
  EXPECT_EQ(&SharedClipboard(), &SharedClipboard());
}

TEST(Clipboard, NestedAcquiresOpenOnceAndOnlyTheLastReleaseCloses) {
  TClipboard& clipboard = SharedClipboard();
  clipboard.Acquire();
  EXPECT_EQ(GetOpenClipboardWindow(), toolkit::Application::Instance().Handle());
  clipboard.Acquire();
  EXPECT_EQ(clipboard.OpenCount(), 2);
  clipboard.Release();
  EXPECT_EQ(GetOpenClipboardWindow(), toolkit::Application::Instance().Handle());
  clipboard.Release();
  EXPECT_EQ(GetOpenClipboardWindow(), nullptr);
  EXPECT_EQ(clipboard.OpenCount(), 0);
}

TEST(Clipboard, AReleaseWithoutAnAcquireDoesNothing) {
  OtherHolder other;
  SharedClipboard().Release();
  EXPECT_EQ(GetOpenClipboardWindow(), other.Window());  // not closed behind the holder's back
  EXPECT_EQ(SharedClipboard().OpenCount(), 0);
}

TEST(Clipboard, AClipboardHeldByAnotherWindowCannotBeOpenedAndKeepsItsContents) {
  ASSERT_TRUE(testing::PutClipboardText(L"kept"));
  {
    OtherHolder other;
    try {
      SharedClipboard().EmptyContents();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Cannot open clipboard");
    }
    EXPECT_EQ(SharedClipboard().OpenCount(), 0);
  }
  EXPECT_TRUE(testing::ClipboardHoldsText());
  SharedClipboard().EmptyContents();  // free again: works as before
  EXPECT_FALSE(testing::ClipboardHoldsText());
}

}  // namespace
}  // namespace vorenta::platform
