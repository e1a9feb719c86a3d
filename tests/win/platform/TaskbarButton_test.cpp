// The taskbar button routines on the toolkit's real application window: the
// window's visibility and exactly one bit of its extended style.
#include <gtest/gtest.h>

#include "platform/Unit_Function.h"
#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Application.h"

namespace vorenta::platform {
namespace {

class TaskbarButton : public ::testing::Test {
 protected:
  // Extra bits that the routines must leave alone, on top of what the
  // toolkit gave the window.
  static constexpr LONG kOtherBits = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;

  TaskbarButton() : app_(toolkit::Application::Instance().Handle()) {
    saved_ = GetWindowLongA(app_, GWL_EXSTYLE);
    SetWindowLongA(app_, GWL_EXSTYLE, (saved_ | kOtherBits) & ~WS_EX_TOOLWINDOW);
    before_ = GetWindowLongA(app_, GWL_EXSTYLE);
  }
  ~TaskbarButton() override {
    ShowWindow(app_, SW_HIDE);
    SetWindowLongA(app_, GWL_EXSTYLE, saved_);
  }
  LONG Style() const { return GetWindowLongA(app_, GWL_EXSTYLE); }
  bool Shown() const { return IsWindowVisible(app_) != FALSE; }

  HWND app_;
  LONG saved_;
  LONG before_;
};

TEST_F(TaskbarButton, HideSetsTheToolWindowBitAndShowClearsItAndNothingElseMoves) {
  ShowTaskbarButton();
  ASSERT_TRUE(Shown());
  ASSERT_EQ(Style(), before_);

  HideTaskbarButton();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(Style(), before_ | WS_EX_TOOLWINDOW);

  ShowTaskbarButton();
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Style(), before_);
  ShowTaskbarButton();  // twice in a row: as once
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Style(), before_);
}

TEST_F(TaskbarButton, HideOnAHiddenWindowChangesNothingVisible) {
  HideTaskbarButton();
  const LONG afterOne = Style();
  HideTaskbarButton();
  EXPECT_FALSE(Shown());
  EXPECT_EQ(Style(), afterOne);
  EXPECT_EQ(afterOne & ~WS_EX_TOOLWINDOW, before_);
}

}  // namespace
}  // namespace vorenta::platform
