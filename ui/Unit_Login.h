#pragma once
// The login window: the password field, "进入" and "退出", the hidden failure
// counter and logged-in marker, and a one-panel status bar.
#include "toolkit/ComCtrls.h"
#include "toolkit/Form.h"
#include "toolkit/StdControls.h"

namespace vorenta::ui {

class TForm2 : public toolkit::Form {
 public:
  // Builds the window hidden.
  TForm2();
  ~TForm2() override;

  toolkit::GroupBox GroupBox1;
  toolkit::Label Label1;
  toolkit::Edit Edit_LoginPass;
  toolkit::Button Button_Logining, Button2;
  toolkit::Edit Edit_Error;           // failure counter, decimal text
  toolkit::Edit Edit_LoginPass_Temp;  // logged-in marker: non-empty while logged in
  toolkit::StatusBar StatusBar1;
};

}  // namespace vorenta::ui
