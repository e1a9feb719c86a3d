// The application window follows the forms' own visibility flags: shown while
// any form is visible by its flag, hidden when none is, and left alone by a
// bare ShowWindow on a form.
#include <gtest/gtest.h>

#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"

namespace vorenta::toolkit {
namespace {

class PlainForm : public Form {
 public:
  PlainForm()
      : Form({.className = L"TPlainForm",
              .caption = "plain",
              .clientWidth = 200,
              .clientHeight = 100}) {}
};

bool ApplicationWindowVisible() {
  return IsWindowVisible(Application::Instance().Handle()) != FALSE;
}

TEST(ApplicationWindow, ShowsWhileAnyFormIsVisibleByItsFlag) {
  PlainForm first, second;
  ASSERT_FALSE(ApplicationWindowVisible());
  first.Show();
  EXPECT_TRUE(first.VisibleFlag());
  EXPECT_TRUE(ApplicationWindowVisible());
  second.Show();
  first.Hide();
  EXPECT_FALSE(first.VisibleFlag());
  EXPECT_TRUE(ApplicationWindowVisible());  // the second still shows
  second.Hide();
  EXPECT_FALSE(ApplicationWindowVisible());
}

TEST(ApplicationWindow, ABareShowWindowOnAFormLeavesTheFlagAndTheApplicationWindow) {
  PlainForm form;
  ShowWindow(form.Handle(), SW_SHOW);
  EXPECT_FALSE(form.VisibleFlag());
  EXPECT_FALSE(ApplicationWindowVisible());
  ShowWindow(form.Handle(), SW_HIDE);
  form.Show();
  ShowWindow(form.Handle(), SW_HIDE);
  EXPECT_TRUE(form.VisibleFlag());
  EXPECT_TRUE(ApplicationWindowVisible());
  // A window hidden by the system call still counts as shown by the
  // toolkit: another form's show and hide keep the application window.
  {
    PlainForm other;
    other.Show();
    other.Hide();
    EXPECT_TRUE(ApplicationWindowVisible());
  }
  form.Hide();
  EXPECT_FALSE(ApplicationWindowVisible());
}

TEST(ApplicationWindow, AFormThatGoesNoLongerCounts) {
  {
    PlainForm form;
    form.Show();
  }
  PlainForm other;
  other.Show();
  other.Hide();
  EXPECT_FALSE(ApplicationWindowVisible());
}

}  // namespace
}  // namespace vorenta::toolkit
