#include "toolkit/Dialogs.h"

#include "toolkit/Application.h"
#include "toolkit/Seams.h"

namespace vorenta::toolkit {
namespace {

// The active form if there is one, so the box is modal to it; otherwise the
// application window, which exists even while every form is hidden.
HWND BoxOwner() {
  HWND active = GetActiveWindow();
  return active ? active : Application::Instance().Handle();
}

int Box(const std::string& text, const std::string& caption, unsigned flags) {
  return Seams().messageBox(BoxOwner(), text, caption, flags);
}

}  // namespace

void ShowMessage(const std::string& text) { Box(text, Application::Instance().Title(), MB_OK); }

bool ConfirmWarning(const std::string& text) {
  // The third button asked for as default does not exist in a Yes/No box;
  // the system then picks the default itself.
  return Box(text, "警告", MB_YESNO | MB_ICONWARNING | MB_TOPMOST | MB_DEFBUTTON3) == IDYES;
}

void ShowErrorReport(const std::string& text) {
  Box(text, Application::Instance().Title(), MB_OK | MB_ICONERROR);
}

}  // namespace vorenta::toolkit
