// The main window's visibility and access commands: the tray icon and its
// menu, the window buttons that run the same commands.
#include "platform/Unit_Function.h"
#include "toolkit/Application.h"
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

}  // namespace vorenta::ui
