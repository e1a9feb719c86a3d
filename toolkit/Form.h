#pragma once
// A top-level window of the program: a fixed single border without caption
// buttons or system menu, centred on the desktop, owned by the application
// window (so it has no taskbar button of its own), hidden until shown.
#include <functional>
#include <string>

#include "toolkit/Control.h"

namespace vorenta::toolkit {

class Button;

struct FormArgs {
  const wchar_t* className = nullptr;  // the window class, named after the form
  std::string caption;
  int clientWidth = 0;
  int clientHeight = 0;
  Font font;
  HICON icon = nullptr;
};

class Form : public Container {
 public:
  explicit Form(const FormArgs& args);
  ~Form() override;

  // Makes the form visible and brings it to the front; the application
  // window shows with it, so the program has its taskbar button.
  void Show();
  // When no form is left visible by its flag, the application window hides too.
  void Hide();
  // The toolkit's own visibility flag: Show sets it, Hide clears it, and a
  // bare ShowWindow on the form's handle leaves it as it is.
  bool VisibleFlag() const { return visibleFlag_; }
  // Runs onClose; if that fails, the error is reported and the close stops.
  // Closing the main form ends the message loop; any other form hides. A
  // Close while the same form's close is still under way does nothing.
  void Close();
  // Destroys the window and every control in it while all objects live.
  void DestroyHandle();

  // The button that Enter presses.
  void SetDefaultButton(Button* button);
  Button* DefaultButton() const { return defaultButton_; }

  std::function<void()> onClose;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  Button* defaultButton_ = nullptr;
  bool visibleFlag_ = false;
  bool closing_ = false;    // within Close, until its handler and error box are done
  HWND focused_ = nullptr;  // the control that had the focus when the form was left
};

}  // namespace vorenta::toolkit
