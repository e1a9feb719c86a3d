// The main window's visibility and access commands: the tray icon and its
// menu, the window buttons that run the same commands, and the change of the
// management password on the settings tab.
#include "platform/TempFiles.h"
#include "platform/Unit_Function.h"
#include "records/BackupName.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Seams.h"
#include "ui/PasswordText.h"
#include "ui/Unit1.h"
#include "ui/Unit_Login.h"

namespace vorenta::ui {

void TForm1::ConnectAccessHandlers() {
  CoolTrayIcon1.onClick = [this] { CoolTrayIcon1Click(); };
  ShowME.onClick = [this] { ShowMEClick(); };
  HideME.onClick = [this] { HideMEClick(); };
  CloseMe.onClick = [this] { CloseMeClick(); };
  Button_HIde.onClick = [this] { Button_HIdeClick(); };
  Button4.onClick = [this] { Button4Click(); };
  Button7.onClick = [this] { Button7Click(); };
  Button_PassCleal.onClick = [this] { Button_PassClealClick(); };
  Edit_Pass_A.onKeyPress = [this](wchar_t& key) { Edit_Pass_AKeyPress(key); };
  Edit_Pass_B.onKeyPress = [this](wchar_t& key) { Edit_Pass_BKeyPress(key); };
}

// Every route to a command runs the command itself, so they all behave alike.
void TForm1::CoolTrayIcon1Click() { ShowME.Click(); }
void TForm1::Button_HIdeClick() { HideME.Click(); }
void TForm1::Button4Click() { CloseMe.Click(); }

void TForm1::ShowMEClick() {
  if (LoginWindow().Edit_LoginPass_Temp.Text().empty()) {
    Button_CheckLogin.Click();  // logged out: the login gate asks first
    return;
  }
  // Hidden and shown again through the system, which activates it even when
  // it was showing already; the toolkit's show then brings it to the front.
  ShowWindow(Handle(), SW_HIDE);
  ShowWindow(Handle(), SW_SHOW);
  Show();
  toolkit::Application::Instance().ProcessMessages();
  platform::ShowTaskbarButton();
}

void TForm1::HideMEClick() {
  platform::HideTaskbarButton();
  // Only the system call: the login window, if open, stays as it is.
  ShowWindow(Handle(), SW_HIDE);
  LoginWindow().Edit_LoginPass_Temp.SetText("");  // every hide logs out
}

void TForm1::CloseMeClick() { Close(); }

void TForm1::Button7Click() {
  const std::string password = Edit_Pass_A.Text(), confirmation = Edit_Pass_B.Text();
  if (password == StoredPassword) return toolkit::ShowMessage("请输入新的密码.");
  if (password.empty()) return toolkit::ShowMessage("请填写密码.");
  if (confirmation.empty()) return toolkit::ShowMessage("请填写确认密码.");
  if (password != confirmation) {
    toolkit::ShowMessage("两次输入的密码不相同.");
    Button_PassCleal.Click();
    return;
  }
  // The edits' filter stops typed characters only; one pasted past it would
  // lock the user out, since the login field can never receive it.
  if (!PasswordCanBeTyped(confirmation)) {
    toolkit::ShowMessage("密码只能由数字和字母组成.");
    Button_PassCleal.Click();
    return;
  }
  BackUpBook();  // it still holds the old password
  ADOQuery1.SetSQL("UPDATE Pass SET 密码 = ?");
  ADOQuery1.Parameters()[0].SetText(EncryptPassword(confirmation, settings_.PasswordKeyText));
  ADOQuery1.ExecSQL();
  toolkit::ShowMessage("密码设置成功,请重新登录.");
  Close();  // the next start asks for the new password
}

void TForm1::BackUpBook() {
  // A copy that fails (a folder that cannot be written) is not reported:
  // the change goes ahead without it.
  // The book is held meanwhile, so that a change by another program (udbtool,
  // say) cannot land half in the copy.
  const std::string folder = toolkit::Seams().programFolder();
  ADOConnection1.WhileUnchanged([&] {
    platform::CopyFileTo(folder + "_.udb",
                         folder + records::BackupFileName(StatusBar1.PanelText(2)), false);
  });
}

void TForm1::Button_PassClealClick() {
  Edit_Pass_A.SetText("");
  Edit_Pass_B.SetText("");
}

void TForm1::Edit_Pass_AKeyPress(wchar_t& key) { FilterPasswordKey(key); }
void TForm1::Edit_Pass_BKeyPress(wchar_t& key) { FilterPasswordKey(key); }

}  // namespace vorenta::ui
