#include "platform/Unit_Function.h"

#include "toolkit/Application.h"

namespace vorenta::platform {

void HideTaskbarButton() {
  HWND app = toolkit::Application::Instance().Handle();
  ShowWindow(app, SW_HIDE);
  SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
}

void ShowTaskbarButton() {
  HWND app = toolkit::Application::Instance().Handle();
  // The system may apply the show command that the starting program handed
  // over instead of ours on the first call of the process; the second call
  // is then the one that counts.
  ShowWindow(app, SW_SHOW);
  ShowWindow(app, SW_SHOW);
  SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW);
}

}  // namespace vorenta::platform
