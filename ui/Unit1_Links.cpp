// The commands that hand an address to the system: the maker's and the
// partners' pages, each with the program's version, and the editor panel's
// home page, e-mail and QQ chat buttons, which take the field as it stands
// (a home page only when it is a web address).
#include "platform/ShellOpen.h"
#include "records/Address.h"
#include "toolkit/Dialogs.h"
#include "ui/Unit1.h"

namespace vorenta::ui {

void TForm1::ConnectLinkHandlers() {
  Aboutme.onClick = [this] { AboutmeClick(); };
  ButtonWEB.onClick = [this] { ButtonWEBClick(); };
  Image2.onClick = [this] { Image2Click(); };
  Label12.onClick = [this] { Label12Click(); };
  Label13.onClick = [this] { Label12Click(); };  // both labels open the forum
  Label23.onClick = [this] { Label23Click(); };
  Label24.onClick = [this] { Label24Click(); };
  Label25.onClick = [this] { Label25Click(); };
  Label26.onClick = [this] { Label26Click(); };
  Label27.onClick = [this] { Label27Click(); };
  Button5.onClick = [this] { Button5Click(); };
  Button6.onClick = [this] { Button6Click(); };
  Button8.onClick = [this] { Button8Click(); };
}

void TForm1::OpenLink(const std::string& base) {
  platform::ShellOpen(Handle(), records::LinkAddress(base, EditVer.Text()));
}

// Needs no login: the tray menu offers it while the window is hidden.
void TForm1::AboutmeClick() { OpenLink(settings_.HomePageAddress); }
void TForm1::ButtonWEBClick() { Aboutme.Click(); }
void TForm1::Image2Click() { ButtonWEBClick(); }
void TForm1::Label12Click() { OpenLink(settings_.ForumAddress); }
void TForm1::Label23Click() { OpenLink(settings_.AboutLinks.at(0).address); }
void TForm1::Label24Click() { OpenLink(settings_.AboutLinks.at(1).address); }
void TForm1::Label25Click() { OpenLink(settings_.AboutLinks.at(2).address); }
void TForm1::Label26Click() { OpenLink(settings_.AboutLinks.at(3).address); }
void TForm1::Label27Click() { OpenLink(settings_.AboutLinks.at(4).address); }

void TForm1::Button5Click() {
  const std::string homePage = Edit_WangZhi.Text();
  if (homePage.empty()) return;
  if (!records::IsWebAddress(homePage)) {
    toolkit::ShowMessage(records::kNotAWebAddressMessage);
    return;
  }
  platform::ShellOpen(Handle(), homePage);
}

void TForm1::Button6Click() {
  const std::string email = Edit_YouXiang.Text();
  if (!email.empty()) platform::ShellOpen(Handle(), records::MailAddress(email));
}

void TForm1::Button8Click() {
  const std::string qq = Edit_QQ.Text();
  if (!qq.empty())
    platform::ShellOpen(
        Handle(), records::ChatAddress(settings_.ChatServiceHost, qq, settings_.HomePageAddress));
}

}  // namespace vorenta::ui
