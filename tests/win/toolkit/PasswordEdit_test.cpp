// A password edit gives its text to the program through Text() and to nobody
// who asks by message; a plain edit answers everyone.
#include <gtest/gtest.h>

#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Form.h"
#include "toolkit/StdControls.h"

namespace vorenta::toolkit {
namespace {

class EditForm : public Form {
 public:
  EditForm()
      : Form({.className = L"TEditForm",
              .caption = "edits",
              .clientWidth = 200,
              .clientHeight = 100}) {
    plain.Create(this, {.rect = {0, 0, 100, 21}, .text = "plain"});
    secret.Create(this, {.rect = {0, 30, 100, 21}, .text = "abc123", .passwordChar = L'*'});
  }
  Edit plain, secret;
};

std::wstring TextByMessage(HWND edit) {
  wchar_t buffer[64] = L"untouched";
  const auto length = SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer));
  return std::wstring(buffer, static_cast<size_t>(length > 0 ? length : 0)) + L"|" + buffer;
}

TEST(PasswordEdit, GivesItsTextToTheProgramOnlyAndNotByMessage) {
  EditForm form;
  EXPECT_EQ(form.secret.Text(), "abc123");
  EXPECT_EQ(TextByMessage(form.secret.Handle()), L"|");
  EXPECT_EQ(GetWindowTextLengthW(form.secret.Handle()), 0);
  wchar_t line[64] = {64};  // EM_GETLINE reads the buffer size from its first character
  EXPECT_EQ(SendMessageW(form.secret.Handle(), EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 0);

  EXPECT_EQ(form.plain.Text(), "plain");
  EXPECT_EQ(TextByMessage(form.plain.Handle()), L"plain|plain");
}

}  // namespace
}  // namespace vorenta::toolkit
