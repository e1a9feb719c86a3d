// A form's close: a failing close handler stops the close with its error
// box, and a close asked for while that box is open does not start again.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Form.h"
#include "toolkit/Seams.h"

namespace vorenta::toolkit {
namespace {

class ClosingForm : public Form {
 public:
  ClosingForm()
      : Form({.className = L"TClosingForm",
              .caption = "closing",
              .clientWidth = 200,
              .clientHeight = 100}) {}
};

TEST(FormClose, ACloseWhileTheSameCloseIsUnderWayDoesNothingAndALaterOneRunsAgain) {
  ClosingForm form;
  int handlerRuns = 0;
  form.onClose = [&] {
    ++handlerRuns;
    throw std::runtime_error("Cannot open clipboard");
  };
  std::vector<std::string> boxes;
  // While the error box is open, a timer tick asks for the close again.
  Seams().messageBox = [&](HWND, const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    form.Close();
    return IDOK;
  };
  form.Show();
  form.Close();
  EXPECT_EQ(handlerRuns, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cannot open clipboard"});
  EXPECT_TRUE(form.VisibleFlag());  // the failed close stopped

  form.onClose = [&] { ++handlerRuns; };
  form.Close();
  EXPECT_EQ(handlerRuns, 2);
  EXPECT_FALSE(form.VisibleFlag());  // not the main form: it hides
  ResetSeams();
}

}  // namespace
}  // namespace vorenta::toolkit
