#pragma once
// The login window: the password field, "进入" and "退出", the hidden failure
// counter and logged-in marker, and a one-panel status bar. It lets the user
// into the main window, whose stored password it compares against.
#include "toolkit/ComCtrls.h"
#include "toolkit/Form.h"
#include "toolkit/StdControls.h"

namespace vorenta::ui {

class TForm1;

class TForm2 : public toolkit::Form {
 public:
  // Builds the window hidden and registers it with the main window, which
  // must outlive it.
  explicit TForm2(TForm1& mainWindow);
  ~TForm2() override;

  toolkit::GroupBox GroupBox1;
  toolkit::Label Label1;
  toolkit::Edit Edit_LoginPass;
  toolkit::Button Button_Logining, Button2;
  toolkit::Edit Edit_Error;           // failure counter, decimal text
  toolkit::Edit Edit_LoginPass_Temp;  // logged-in marker: non-empty while logged in
  toolkit::StatusBar StatusBar1;

  // Handlers.
  void Button_LoginingClick();
  void Button2Click();
  void Edit_LoginPassClick();
  void Edit_LoginPassChange();
  void Edit_LoginPassKeyPress(wchar_t& key);
  // A pasted text, filtered as typed text is.
  void Edit_LoginPassPaste(std::string& text);
  void Edit_ErrorChange();

 private:
  void ConnectHandlers();
  TForm1& form1_;
};

}  // namespace vorenta::ui
