#include "ui/Unit1.h"

#include <stdexcept>

#include "platform/Unit_Clipbrd.h"
#include "platform/Unit_Shortcuts.h"
#include "records/Address.h"
#include "records/CategoryFile.h"
#include "resources/Version.h"
#include "storage/ConnectionString.h"
#include "toolkit/DateFormat.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Seams.h"
#include "ui/Artwork.h"
#include "ui/ErrorReport.h"
#include "ui/Files.h"
#include "ui/PasswordText.h"
#include "ui/Unit_Login.h"

namespace vorenta::ui {
namespace {

using toolkit::Cursor;
using toolkit::Font;

const Font kBlueLabel{.color = RGB(0, 0, 255)};
const Font kRedLabel{.color = RGB(255, 0, 0)};
const Font kGreenLink{.color = RGB(0, 128, 0)};
const Font kAboutLabel{.height = 16};

}  // namespace

TForm1::TForm1(const settings::Settings& settings)
    : Form({.className = L"TForm1",
            .caption = "Vorenta",
            .clientWidth = 716,
            .clientHeight = 584,
            .icon = TheArtwork().windowIcon}),
      CoolTrayIcon1({.hint = "Vorenta", .icon = TheArtwork().trayIcon, .menu = &PopupMenu1}),
      settings_(settings) {
  PopupMenu1.SetItems({&Aboutme, &N2, &ShowME, &HideME, &N1, &CloseMe});
  CreateTopLevel();
  CreateRecordsTab();
  CreateEditorPanel();
  CreateSettingsTab();
  CreateAboutTab();
  ConnectHandlers();
  CoolTrayIcon1.SetVisible(true);
  toolkit::RunHandler([this] { FormCreate(); });
}

TForm1::~TForm1() {
  DBGrid1.SetDataSource(nullptr);  // the grid's data goes before the grid does
  DestroyHandle();
  SecureZeroMemory(StoredPassword.data(), StoredPassword.size());
  StoredPassword.clear();
}

TForm2& TForm1::LoginWindow() const {
  if (!loginWindow_) throw std::logic_error("The login window does not exist.");
  return *loginWindow_;
}

void TForm1::CreateTopLevel() {
  Image2.Create(this,
                {.rect = {0, 0, 716, 56}, .bitmap = TheArtwork().banner, .cursor = Cursor::Help});
  PageControl1.Create(this, {.rect = {0, 56, 716, 473}, .tabOrder = 0});
  PageControl1.AddPage(TabSheet1, "Tramelo管理");
  PageControl1.AddPage(TabSheet2, "软件设置");
  PageControl1.AddPage(TabSheet3, "关于我们");
  PageControl1.SetActivePageIndex(0);
  Button_UpdateData.Create(
      this, {.rect = {176, 533, 75, 25}, .caption = "升级数据库", .visible = false, .tabOrder = 6});
  Button_CheckLogin.Create(this, {.rect = {272, 533, 75, 25},
                                  .caption = "Button_CheckLogin",
                                  .visible = false,
                                  .tabOrder = 3});
  ButtonWEB.Create(this, {.rect = {472, 534, 75, 25}, .caption = "Halvaro", .tabOrder = 4});
  Button4.Create(this, {.rect = {556, 534, 75, 25}, .caption = "退出", .tabOrder = 5});
  Button_HIde.Create(this, {.rect = {640, 534, 75, 25}, .caption = "最小化", .tabOrder = 2});
  StatusBar1.Create(this, {.rect = {0, 561, 716, 23}, .panelWidths = {300, 50, 150}});
  StatusBar1.SetPanelText(2, "HalvaroQQ群:" + settings_.SupportGroup);
  ApplyTabOrder();
}

void TForm1::CreateRecordsTab() {
  GroupBox1.Create(&TabSheet1, {.rect = {0, 0, 708, 445}, .tabOrder = 0});
  ComboBoxSeachClass.Create(
      &GroupBox1, {.rect = {8, 13, 65, 21},
                   .text = "姓名",
                   .items = {"姓名", "QQ", "手机", "电话", "地址", "邮箱", "主页", "备注"},
                   .tabOrder = 5});
  searchkeyword.Create(&GroupBox1,
                       {.rect = {80, 15, 217, 21}, .text = "请输入搜索关键词", .tabOrder = 3});
  Button_Search.Create(&GroupBox1, {.rect = {300, 13, 53, 23}, .caption = "搜索", .tabOrder = 2});
  Label16.Create(&GroupBox1, {.rect = {360, 18, 65, 13}, .caption = "按分类查看"});
  ComboBoxClass.Create(&GroupBox1, {.rect = {431, 14, 138, 21}, .tabOrder = 4});
  Button_First.Create(&GroupBox1, {.rect = {576, 14, 20, 20}, .caption = "<|", .tabOrder = 7});
  Button_Prior.Create(&GroupBox1, {.rect = {600, 14, 20, 20}, .caption = "<", .tabOrder = 10});
  Button_Next.Create(&GroupBox1, {.rect = {625, 14, 20, 20}, .caption = ">", .tabOrder = 9});
  Button_Last.Create(&GroupBox1, {.rect = {650, 14, 20, 20}, .caption = "|>", .tabOrder = 8});
  Button_Refresh.Create(&GroupBox1, {.rect = {676, 14, 20, 20}, .caption = "刷", .tabOrder = 1});
  DBGrid1.Create(&GroupBox1, {.rect = {2, 43, 704, 172}, .tabOrder = 0});
  DBGrid1.SetDataSource(&DBGrid1Data);
  GroupBox4.Create(&GroupBox1, {.rect = {2, 215, 704, 228}, .tabOrder = 11});
  GroupBox1.ApplyTabOrder();
  TabSheet1.ApplyTabOrder();
}

void TForm1::CreateEditorPanel() {
  auto* panel = &GroupBox4;
  auto label = [panel](toolkit::Label& l, toolkit::Rect rect, const char* caption) {
    l.Create(panel, {.rect = rect, .caption = caption, .font = &kBlueLabel});
  };
  auto edit = [panel](toolkit::Edit& e, toolkit::Rect rect, int tabOrder) {
    e.Create(panel, {.rect = rect, .tabOrder = tabOrder, .border = false});
  };
  label(Label6, {7, 16, 26, 13}, "分类");
  Edit_FenLei.Create(
      panel, {.rect = {40, 12, 164, 21}, .items = records::DefaultCategories(), .tabOrder = 0});
  Button_Edit_FenLei_add.Create(panel, {.rect = {204, 11, 20, 20}, .caption = "+", .tabOrder = 1});
  Button_Edit_FenLei_Del.Create(panel, {.rect = {224, 11, 20, 20}, .caption = "-", .tabOrder = 2});
  label(Label1, {7, 39, 26, 13}, "姓名");
  edit(Edit_XingMing, {40, 36, 163, 21}, 3);
  label(Label4, {15, 64, 14, 13}, "QQ");
  edit(Edit_QQ, {40, 60, 163, 21}, 4);
  Button8.Create(panel, {.rect = {205, 60, 43, 20}, .caption = "聊天", .tabOrder = 18});
  label(Label3, {7, 88, 26, 13}, "手机");
  edit(Edit_ShouJi, {40, 84, 163, 21}, 6);
  label(Label2, {8, 112, 26, 13}, "电话");
  edit(Edit_DianHua, {40, 108, 163, 21}, 5);
  label(Label19, {8, 136, 26, 13}, "地址");
  edit(Edit_DiZhi, {40, 132, 163, 21}, 19);
  label(Label22, {8, 160, 26, 13}, "传真");
  edit(Edit_ChuanZhen, {40, 156, 163, 21}, 9);
  Button6.Create(panel, {.rect = {206, 156, 43, 20}, .caption = "发信", .tabOrder = 17});
  label(Label28, {8, 184, 26, 13}, "邮箱");
  edit(Edit_YouXiang, {40, 180, 163, 21}, 10);
  Button5.Create(panel, {.rect = {206, 180, 43, 20}, .caption = "访问", .tabOrder = 16});
  label(Label29, {8, 208, 26, 13}, "主页");
  edit(Edit_WangZhi, {40, 204, 163, 21}, 11);
  label(Label5, {256, 12, 26, 13}, "备注");
  Memo_BeiZhu.Create(panel, {.rect = {286, 13, 331, 188}, .tabOrder = 12, .border = false});
  Edit_BianHao.Create(panel, {.rect = {310, 188, 163, 21},
                              .visible = false,
                              .tabOrder = 7,
                              .readOnly = true,
                              .border = false});
  Button_ClearAllEdit.Create(
      panel, {.rect = {272, 160, 75, 25}, .caption = "清空表单", .visible = false, .tabOrder = 8});
  Button1.Create(panel, {.rect = {632, 24, 57, 25}, .caption = "添加", .tabOrder = 13});
  Button2.Create(panel, {.rect = {632, 64, 57, 25}, .caption = "修改", .tabOrder = 14});
  Button3.Create(panel, {.rect = {632, 104, 57, 25}, .caption = "删除", .tabOrder = 15});
  panel->ApplyTabOrder();
}

void TForm1::CreateSettingsTab() {
  GroupBox3.Create(&TabSheet2, {.rect = {0, 0, 708, 125}, .caption = "设置密码", .tabOrder = 0});
  GroupBox6.Create(&TabSheet2, {.rect = {0, 125, 708, 56}, .caption = "常用操作", .tabOrder = 2});
  GroupBox5.Create(&TabSheet2, {.rect = {0, 181, 708, 60}, .caption = "特殊操作", .tabOrder = 1});
  Label8.Create(&GroupBox3, {.rect = {8, 32, 65, 13}, .caption = "请输入密码"});
  Edit_Pass_A.Create(&GroupBox3, {.rect = {78, 28, 121, 21}, .tabOrder = 0, .passwordChar = L'*'});
  Label9.Create(&GroupBox3, {.rect = {20, 64, 52, 13}, .caption = "确认密码"});
  Edit_Pass_B.Create(&GroupBox3, {.rect = {78, 60, 121, 21}, .tabOrder = 1, .passwordChar = L'*'});
  Label17.Create(&GroupBox3,
                 {.rect = {8, 96, 242, 13}, .caption = "密码可以是全数字/全字母/数字+字母组合"});
  Button7.Create(&GroupBox3, {.rect = {240, 26, 75, 25}, .caption = "确定", .tabOrder = 2});
  Button_PassCleal.Create(&GroupBox3,
                          {.rect = {240, 58, 75, 25}, .caption = "重置", .tabOrder = 3});
  Button11.Create(&GroupBox6, {.rect = {8, 19, 88, 25}, .caption = "压缩修复", .tabOrder = 0});
  Label21.Create(&GroupBox6, {.rect = {112, 24, 65, 13}, .caption = "压缩数据库"});
  Button9.Create(&GroupBox5, {.rect = {8, 21, 89, 25}, .caption = "清空数据", .tabOrder = 0});
  Label18.Create(&GroupBox5, {.rect = {112, 27, 235, 13},
                              .caption = "该操作将清空数据库中所有数据,请慎用.",
                              .font = &kRedLabel});
  toolkit::Container* boxes[] = {&GroupBox3, &GroupBox6, &GroupBox5, &TabSheet2};
  for (toolkit::Container* box : boxes) box->ApplyTabOrder();
}

void TForm1::CreateAboutTab() {
  GroupBox2.Create(&TabSheet3, {.rect = {0, 0, 708, 445}, .tabOrder = 0});
  auto* box = &GroupBox2;
  Image1.Create(box, {.rect = {24, 24, 185, 177}, .bitmap = TheArtwork().about});
  Label10.Create(box,
                 {.rect = {264, 24, 152, 16}, .caption = "软件名称 Vorenta", .font = &kAboutLabel});
  Label11.Create(box, {.rect = {264, 56, 64, 16}, .caption = "当前版本", .font = &kAboutLabel});
  EditVer.Create(box, {.rect = {337, 54, 121, 21},
                       .text = VORENTA_VERSION_TEXT,
                       .tabOrder = 0,
                       .readOnly = true,
                       .border = false});
  Label12.Create(box, {.rect = {264, 90, 168, 16},
                       .caption = "官方网站 " + records::HostName(settings_.HomePageAddress),
                       .font = &kAboutLabel,
                       .cursor = Cursor::Hand});
  Label13.Create(box, {.rect = {264, 122, 168, 16},
                       .caption = "官方论坛 " + records::HostName(settings_.ForumAddress),
                       .font = &kAboutLabel,
                       .cursor = Cursor::Hand});
  Label14.Create(box, {.rect = {265, 153, 104, 16},
                       .caption = "QQ群 " + settings_.SupportGroup,
                       .font = &kAboutLabel});
  Label15.Create(box, {.rect = {265, 187, 160, 16},
                       .caption = "邮箱 " + settings_.SupportEmail,
                       .font = &kAboutLabel});
  Memo1.Create(
      box, {.rect = {24, 208, 497, 111},
            .lines = {"更新说明:", "1.修复了win7下不能正常生成快捷方式的问题", "2.修正了一个小bug"},
            .tabOrder = 1,
            .border = false});
  Bevel1.Create(box, {.rect = {24, 312, 497, 17}});
  toolkit::Label* links[] = {&Label23, &Label24, &Label25, &Label26, &Label27};
  for (size_t i = 0; i < std::size(links); ++i) {
    const int left = 64 + 88 * static_cast<int>(i);
    links[i]->Create(box, {.rect = {left, 336, i == 4 ? 74 : 65, 13},
                           .caption = settings_.AboutLinks.at(i).caption,
                           .font = &kGreenLink,
                           .cursor = Cursor::Hand});
  }
  box->ApplyTabOrder();
  TabSheet3.ApplyTabOrder();
}

void TForm1::ConnectHandlers() {
  onClose = [this] { FormClose(); };
  Button_UpdateData.onClick = [this] { Button_UpdateDataClick(); };
  Timer1.onTimer = [this] { Timer1Timer(); };
  Timer_CloseMe.onTimer = [this] { Timer_CloseMeTimer(); };
  Timer_CheckLogin.onTimer = [this] { Timer_CheckLoginTimer(); };
  Button_CheckLogin.onClick = [this] { Button_CheckLoginClick(); };
  ConnectRecordHandlers();       // records
  ConnectMaintenanceHandlers();  // maintenance
  ConnectLinkHandlers();         // links
  ConnectAccessHandlers();       // access
}

void TForm1::FormCreate() {
  toolkit::Application::Instance().SetShowMainForm(false);
  const std::string folder = toolkit::Seams().programFolder();
  if (!FileExists(folder + "_.udb")) {
    EndStartUp("没有发现数据库\"_.udb\"文件.");
    return;
  }
  try {
    ADOConnection1.SetConnectionString(
        storage::BookConnectionString(folder, settings_.DatabasePassword));
    Timer_CheckLogin.SetEnabled(true);
    Button_UpdateData.Click();
    LoadCategoryLists();
    InstallGridWheelHook();  // records
  } catch (...) {
    LogError(std::current_exception());  // the message says nothing of the cause
    EndStartUp("程序发生未知错误,请联系客服 QQ" + settings_.SupportContact + " ");
  }
  CoolTrayIcon1.SetVisible(true);
  // links: the desktop shortcut, rewritten at every start; a failure is not
  // looked at.
  platform::CreateShortcut(toolkit::ExecutablePath(), "Vorenta", "", -1);
}

void TForm1::EndStartUp(const std::string& message) {
  // The box runs the message loop, and with it every timer and the tray
  // icon: nothing may start behind it (the login gate, on a window that does
  // not exist yet). The clock alone keeps going.
  Timer_CheckLogin.SetEnabled(false);
  CoolTrayIcon1.SetEnabled(false);
  toolkit::ShowMessage(message);
  Timer_CloseMe.SetEnabled(true);
}

void TForm1::FormClose() {
  ADOConnection1.Close();
  platform::SharedClipboard().EmptyContents();  // access
}

void TForm1::Button_UpdateDataClick() { storage::UpgradeSchema(ADOQuery_EnCrypt); }

void TForm1::LoadCategoryLists() {
  const std::string path = toolkit::Seams().programFolder() + "class.dat";
  if (!FileExists(path)) records::SaveCategoryFile(path, Edit_FenLei.Items());
  Edit_FenLei.SetItems(records::LoadCategoryFile(path));
  ComboBoxClass.SetItems(records::LoadCategoryFile(path));
}

void TForm1::Timer_CloseMeTimer() { Close(); }

void TForm1::Timer1Timer() {
  // One reading of the clock, so that date and time cannot straddle midnight.
  const SYSTEMTIME now = toolkit::Seams().localTime();
  StatusBar1.SetPanelText(2, toolkit::ShortDateText(now) + " " + toolkit::LongTimeText(now));
}

void TForm1::Timer_CheckLoginTimer() {
  // Off however the check ends, also by an error: the timer runs it once.
  struct SwitchOff {
    toolkit::Timer& timer;
    ~SwitchOff() { timer.SetEnabled(false); }
  } switchOff{Timer_CheckLogin};
  Button_CheckLogin.Click();
}

void TForm1::Button_CheckLoginClick() {
  TForm2& login = LoginWindow();
  ADOQuery_Pass.Close();
  ADOQuery_Pass.SetSQL("Select 密码 from Pass");
  ADOQuery_Pass.Open();
  // A null field and a table without rows both read as the empty text.
  StoredPassword =
      DecryptPassword(ADOQuery_Pass.FieldByName("密码").AsString(), settings_.PasswordKeyText);
  if (StoredPassword.empty()) {
    Close();
    return;
  }
  Hide();
  // Hidden and shown again through the system, which activates it even
  // when it was showing already.
  ShowWindow(login.Handle(), SW_HIDE);
  ShowWindow(login.Handle(), SW_SHOW);
  login.Show();
  toolkit::Application::Instance().ProcessMessages();
}

}  // namespace vorenta::ui
