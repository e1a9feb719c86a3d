#include "ui/Unit_Login.h"

#include <string>

#include "platform/Unit_Function.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "ui/Artwork.h"
#include "ui/PasswordText.h"
#include "ui/Unit1.h"

namespace vorenta::ui {

TForm2::TForm2(TForm1& mainWindow)
    : Form({.className = L"TForm2",
            .caption = "管理登录",
            .clientWidth = 294,
            .clientHeight = 161,
            .icon = TheArtwork().windowIcon}),
      form1_(mainWindow) {
  GroupBox1.Create(this, {.rect = {0, 0, 294, 138}, .tabOrder = 0});
  Label1.Create(&GroupBox1, {.rect = {16, 24, 104, 13}, .caption = "请输入管理密码："});
  Edit_LoginPass.Create(
      &GroupBox1,
      {.rect = {40, 56, 220, 25}, .tabOrder = 0, .passwordChar = L'*', .border = false});
  Button_Logining.Create(&GroupBox1, {.rect = {102, 96, 75, 25}, .caption = "进入", .tabOrder = 1});
  Button2.Create(&GroupBox1, {.rect = {184, 96, 75, 25}, .caption = "退出", .tabOrder = 2});
  Edit_Error.Create(
      &GroupBox1,
      {.rect = {24, 117, 33, 21}, .text = "0", .visible = false, .tabOrder = 3, .border = false});
  // It holds the accepted password: masked, so that other programs cannot
  // read it out of the window.
  Edit_LoginPass_Temp.Create(
      &GroupBox1,
      {.rect = {40, 88, 217, 21}, .visible = false, .tabOrder = 4, .passwordChar = L'*'});
  StatusBar1.Create(this,
                    {.rect = {0, 138, 294, 23}, .panelWidths = {294}, .lastPanelFills = true});
  GroupBox1.ApplyTabOrder();
  ApplyTabOrder();
  ConnectHandlers();
  form1_.SetLoginWindow(this);
}

TForm2::~TForm2() {
  form1_.SetLoginWindow(nullptr);
  DestroyHandle();
}

void TForm2::ConnectHandlers() {
  Button_Logining.onClick = [this] { Button_LoginingClick(); };
  Button2.onClick = [this] { Button2Click(); };
  Edit_LoginPass.onClick = [this] { Edit_LoginPassClick(); };
  Edit_LoginPass.onChange = [this] { Edit_LoginPassChange(); };
  Edit_LoginPass.onKeyPress = [this](wchar_t& key) { Edit_LoginPassKeyPress(key); };
  Edit_LoginPass.onPaste = [this](std::string& text) { Edit_LoginPassPaste(text); };
  Edit_Error.onChange = [this] { Edit_ErrorChange(); };
}

void TForm2::Button_LoginingClick() {
  const std::string typed = Edit_LoginPass.Text();
  if (typed.empty()) {
    toolkit::ShowMessage("请输入密码...");
    return;
  }
  if (typed == form1_.StoredPassword) {
    Close();  // hides it: only the main window's close ends the program
    toolkit::Application::Instance().SetShowMainForm(true);
    form1_.Show();
    form1_.Button_Refresh.Click();
    Edit_LoginPass.SetText("");
    Edit_LoginPass_Temp.SetText(form1_.StoredPassword);
    platform::ShowTaskbarButton();
    return;
  }
  // Setting the counter runs its change handler at once, which ends the
  // program at the third failure; the status text is written all the same.
  Edit_Error.SetText(std::to_string(std::stoi(Edit_Error.Text()) + 1));
  StatusBar1.SetPanelText(0, "密码错误..." + Edit_Error.Text() + "次");
}

void TForm2::Button2Click() { form1_.Close(); }

void TForm2::Edit_LoginPassClick() { Edit_LoginPass.SetText(""); }

void TForm2::Edit_LoginPassChange() { SetDefaultButton(&Button_Logining); }

void TForm2::Edit_LoginPassKeyPress(wchar_t& key) { FilterPasswordKey(key); }

void TForm2::Edit_LoginPassPaste(std::string& text) { FilterPastedPassword(text); }

void TForm2::Edit_ErrorChange() {
  if (Edit_Error.Text() != "3") return;
  toolkit::ShowMessage("由于您多次输入了无效的密码程序将要退出...");
  form1_.Close();
}

}  // namespace vorenta::ui
