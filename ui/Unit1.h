#pragma once
// The main window: banner, a page control with the records, settings and
// about tabs, a row of buttons and the status bar; plus its timers, the tray
// icon with its menu, and the start-up sequence.
#include <array>
#include <string>

#include "settings/Settings.h"
#include "storage/Unit_DB.h"
#include "toolkit/Application.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Components.h"
#include "toolkit/DataGrid.h"
#include "toolkit/Form.h"
#include "toolkit/StdControls.h"
#include "ui/DataSourceGrid.h"

namespace vorenta::ui {

class TForm2;

class TForm1 : public toolkit::Form {
 public:
  // Builds the window hidden, with every control; the tray icon shows and
  // Timer1 starts; then FormCreate runs.
  explicit TForm1(const settings::Settings& settings);
  ~TForm1() override;

  // Top level, from top to bottom.
  toolkit::Image Image2;
  toolkit::PageControl PageControl1;
  toolkit::TabSheet TabSheet1, TabSheet2, TabSheet3;
  toolkit::Button Button_UpdateData, Button_CheckLogin, ButtonWEB, Button4, Button_HIde;
  toolkit::StatusBar StatusBar1;

  // TabSheet1: search row, grid, editor panel.
  toolkit::GroupBox GroupBox1;
  toolkit::ComboBox ComboBoxSeachClass;
  toolkit::Edit searchkeyword;
  toolkit::Button Button_Search;
  toolkit::Label Label16;
  toolkit::ComboBox ComboBoxClass;
  toolkit::Button Button_First, Button_Prior, Button_Next, Button_Last, Button_Refresh;
  toolkit::DataGrid DBGrid1;
  toolkit::GroupBox GroupBox4;
  toolkit::Label Label6, Label1, Label4, Label3, Label2, Label19, Label22, Label28, Label29, Label5;
  toolkit::ComboBox Edit_FenLei;
  toolkit::Button Button_Edit_FenLei_add, Button_Edit_FenLei_Del;
  toolkit::Edit Edit_XingMing, Edit_QQ, Edit_ShouJi, Edit_DianHua, Edit_DiZhi, Edit_ChuanZhen,
      Edit_YouXiang, Edit_WangZhi, Edit_BianHao;
  toolkit::Button Button8, Button6, Button5;
  toolkit::Memo Memo_BeiZhu;
  toolkit::Button Button_ClearAllEdit, Button1, Button2, Button3;

  // TabSheet2: password, compaction, clearing.
  toolkit::GroupBox GroupBox3, GroupBox6, GroupBox5;
  toolkit::Label Label8, Label9, Label17, Label21, Label18;
  toolkit::Edit Edit_Pass_A, Edit_Pass_B;
  toolkit::Button Button7, Button_PassCleal, Button11, Button9;

  // TabSheet3: about.
  toolkit::GroupBox GroupBox2;
  toolkit::Image Image1;
  toolkit::Label Label10, Label11, Label12, Label13, Label14, Label15;
  toolkit::Edit EditVer;
  toolkit::Memo Memo1;
  toolkit::Bevel Bevel1;
  toolkit::Label Label23, Label24, Label25, Label26, Label27;

  // Data access: the one connection and the query objects on it.
  storage::TADOConnection ADOConnection1;
  storage::TADOQuery ADOQuery1{ADOConnection1, "ADOQuery1"};
  storage::TDataSource DataSource1{ADOQuery1};
  DataSourceGrid DBGrid1Data{DataSource1};  // what DBGrid1 reads from DataSource1
  storage::TADOQuery ADOQuery_Pass{ADOConnection1, "ADOQuery_Pass"};
  storage::TADOQuery ADOQuery_EnCrypt{ADOConnection1, "ADOQuery_EnCrypt"};

  // Other non-visual components.
  toolkit::Timer Timer1{{.interval = 1000, .enabled = true}};
  toolkit::Timer Timer_CloseMe{{.interval = 1000, .enabled = false}};
  toolkit::Timer Timer_CheckLogin{{.interval = 1000, .enabled = false}};
  toolkit::MenuItem Aboutme{"检测更新"}, N2{"-"}, ShowME{"显示窗口"}, HideME{"隐藏窗口"}, N1{"-"},
      CloseMe{"退出程序"};
  toolkit::PopupMenu PopupMenu1;
  toolkit::TrayIcon CoolTrayIcon1;

  // Handlers.
  void FormCreate();
  void FormClose();
  void Button_UpdateDataClick();
  void Timer_CloseMeTimer();
  void Timer1Timer();
  void Timer_CheckLoginTimer();
  void Button_CheckLoginClick();

  // records: listing and navigation, editing, the category buttons, search
  // and filter (Unit1_Records.cpp, Unit1_Search.cpp).
  void Button_RefreshClick();
  void Button_ClearAllEditClick();
  void Button_FirstClick();
  void Button_PriorClick();
  void Button_NextClick();
  void Button_LastClick();
  // The grid's window procedure from start-up on: one row per wheel message.
  LRESULT DBGrid1WndProc(UINT message, WPARAM wParam, LPARAM lParam);
  toolkit::WindowMethod SavedGridWndProc;  // the grid's procedure before the hook
  void DBGrid1CellClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button_Edit_FenLei_addClick();
  void Button_Edit_FenLei_DelClick();
  void Button_SearchClick();
  void searchkeywordClick();
  void searchkeywordDblClick();
  void ComboBoxClassChange();

  // maintenance: compact and repair the book, clear all data
  // (Unit1_Maintenance.cpp).
  void Button11Click();
  void Button9Click();

  // links: the maker's pages with the version (tray menu, banner, about tab)
  // and the editor panel's web, mail and chat buttons (Unit1_Links.cpp).
  void AboutmeClick();
  void ButtonWEBClick();
  void Image2Click();
  void Label12Click();
  void Label23Click();
  void Label24Click();
  void Label25Click();
  void Label26Click();
  void Label27Click();
  void Button5Click();
  void Button6Click();
  void Button8Click();

  // access: the tray commands and the window buttons that run them; the
  // password change with its backup.
  void CoolTrayIcon1Click();
  void ShowMEClick();
  void HideMEClick();
  void Button_HIdeClick();
  void CloseMeClick();
  void Button4Click();
  void Button7Click();
  void Button_PassClealClick();
  void Edit_Pass_AKeyPress(wchar_t& key);
  void Edit_Pass_BKeyPress(wchar_t& key);

  // The decrypted management password, replaced by every login check and
  // wiped when the window goes at the end of the run.
  std::string StoredPassword;

  const settings::Settings& Settings() const { return settings_; }
  // The login window registers itself here when it is created, and leaves
  // again when it goes.
  void SetLoginWindow(TForm2* loginWindow) { loginWindow_ = loginWindow; }

 private:
  void CreateTopLevel();
  void CreateRecordsTab();
  void CreateEditorPanel();
  void CreateSettingsTab();
  void CreateAboutTab();
  void ConnectHandlers();
  // A start-up that cannot go on: its message alone, then the close timer
  // ends the program about a second after the box is closed.
  void EndStartUp(const std::string& message);
  // Start-up load of both category lists from "class.dat", which is first
  // written from the category box's built-in items when it is missing.
  void LoadCategoryLists();

  // records
  void ConnectRecordHandlers();
  void InstallGridWheelHook();
  void OpenAllRecords();
  // Opens `statement` in ADOQuery1 with `pattern` as its one parameter.
  void OpenListing(const std::string& statement, const std::string& pattern);
  // The listing's steps before the clear operation: all records, the
  // column layout, the count.
  void ListAllRecords();
  void ApplyGridColumnLayout();
  void WriteRecordNumber();
  // The editor panel's controls in record column order.
  std::array<toolkit::Control*, 11> RecordEditors();
  // False, after its message, when 分类 or 姓名 is empty.
  bool RequiredEditorsFilled();
  // The texts of editor positions 1 to 10 as parameters 0 to 9 of ADOQuery1.
  void BindEditorTexts();
  // Writes the category box's list to "class.dat" and reloads the filter
  // box's list from the file.
  void SaveCategoryList();

  // maintenance
  void ConnectMaintenanceHandlers();

  // links
  void ConnectLinkHandlers();
  // Opens `base` with the project word and the version of EditVer.
  void OpenLink(const std::string& base);

  // access
  void ConnectAccessHandlers();
  // Copies the book beside it, named after the status-bar clock's text.
  void BackUpBook();

  // The login window; throws when there is none.
  TForm2& LoginWindow() const;

  settings::Settings settings_;
  TForm2* loginWindow_ = nullptr;
};

}  // namespace vorenta::ui
