// Both windows built in-process: every control in its container with its
// text, rectangle and visibility, the frames, the tab order and the menu.
#include <gtest/gtest.h>

#include "records/CategoryFile.h"
#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Text.h"
#include "ui/Unit1.h"
#include "ui/Unit_Login.h"

namespace vorenta::ui {
namespace {

using toolkit::Control;
using toolkit::Rect;

struct Placement {
  const char* name;
  const Control& control;
  const Control& container;
  std::string text;
  Rect rect;
  bool visible = true;
};

void ExpectPlacements(const std::vector<Placement>& placements) {
  for (const auto& p : placements) {
    SCOPED_TRACE(p.name);
    ASSERT_NE(p.control.Handle(), nullptr);
    EXPECT_EQ(GetParent(p.control.Handle()), p.container.Handle());
    EXPECT_EQ(p.control.Text(), p.text);
    const Rect r = p.control.BoundsRect();
    EXPECT_EQ(r.left, p.rect.left);
    EXPECT_EQ(r.top, p.rect.top);
    if (dynamic_cast<const toolkit::Label*>(&p.control)) {
      // A label keeps its corner and takes its caption's size in its font,
      // whatever the font's line height.
      const SIZE caption = testing::LineExtent(p.control.Handle(), p.text);
      EXPECT_GE(r.width, caption.cx);
      EXPECT_GE(r.height, caption.cy);
    } else {
      EXPECT_EQ(r.width, p.rect.width);
      EXPECT_EQ(r.height, p.rect.height);
    }
    EXPECT_EQ(p.control.Visible(), p.visible);
  }
}

class MainWindowLayout : public ::testing::Test {
 protected:
  MainWindowLayout() {
    folder_.Write("_.udb", "only its presence counts here");
    form_ = std::make_unique<TForm1>(settings::Settings{});
  }
  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(MainWindowLayout, TopLevelAndStatusBar) {
  TForm1& f = *form_;
  RECT client;
  GetClientRect(f.Handle(), &client);
  EXPECT_EQ(client.right, 716);
  EXPECT_EQ(client.bottom, 584);
  EXPECT_EQ(f.Text(), "Vorenta");
  ExpectPlacements({
      {"Image2", f.Image2, f, "", {0, 0, 716, 56}},
      {"PageControl1", f.PageControl1, f, "", {0, 56, 716, 473}},
      {"Button_UpdateData", f.Button_UpdateData, f, "升级数据库", {176, 533, 75, 25}, false},
      {"Button_CheckLogin", f.Button_CheckLogin, f, "Button_CheckLogin", {272, 533, 75, 25}, false},
      {"ButtonWEB", f.ButtonWEB, f, "Halvaro", {472, 534, 75, 25}},
      {"Button4", f.Button4, f, "退出", {556, 534, 75, 25}},
      {"Button_HIde", f.Button_HIde, f, "最小化", {640, 534, 75, 25}},
      {"StatusBar1", f.StatusBar1, f, "", {0, 561, 716, 23}},
  });
  EXPECT_EQ(f.StatusBar1.PanelRightEdges(), (std::vector<int>{300, 350, 500}));
  EXPECT_EQ(f.StatusBar1.PanelText(0), "");
  EXPECT_EQ(f.StatusBar1.PanelText(1), "");
  EXPECT_EQ(f.StatusBar1.PanelText(2), "HalvaroQQ群:10001");
  EXPECT_NE(f.Image2.Bitmap(), nullptr);
  EXPECT_EQ(f.Image2.GetCursor(), toolkit::Cursor::Help);
}

TEST_F(MainWindowLayout, FrameHasNoButtonsAndCannotBeResized) {
  TForm2 login(*form_);
  for (HWND window : {form_->Handle(), login.Handle()}) {
    const auto style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(GetWindow(window, GW_OWNER), toolkit::Application::Instance().Handle());
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
  }
}

TEST_F(MainWindowLayout, FirstTabShownAndPagesInOrder) {
  TForm1& f = *form_;
  ASSERT_EQ(f.PageControl1.PageCount(), 3);
  EXPECT_EQ(f.PageControl1.ActivePageIndex(), 0);
  ExpectPlacements({
      {"TabSheet1", f.TabSheet1, f.PageControl1, "Tramelo管理", {4, 24, 708, 445}},
      {"TabSheet2", f.TabSheet2, f.PageControl1, "软件设置", {4, 24, 708, 445}, false},
      {"TabSheet3", f.TabSheet3, f.PageControl1, "关于我们", {4, 24, 708, 445}, false},
  });
  wchar_t caption[64];
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = caption;
  item.cchTextMax = 64;
  const char* captions[] = {"Tramelo管理", "软件设置", "关于我们"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(TabCtrl_GetItem(f.PageControl1.Handle(), i, &item));
    EXPECT_EQ(toolkit::Narrow(caption), captions[i]);
  }
  // The user choosing another tab shows its sheet alone.
  SendMessageW(f.PageControl1.Handle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(f.PageControl1.ActivePageIndex(), 1);
  EXPECT_TRUE(f.TabSheet2.Visible());
  EXPECT_FALSE(f.TabSheet1.Visible());
  f.PageControl1.SetActivePageIndex(2);
  EXPECT_TRUE(f.TabSheet3.Visible());
  EXPECT_FALSE(f.TabSheet1.Visible());
}

TEST_F(MainWindowLayout, RecordsTab) {
  TForm1& f = *form_;
  const Control& g1 = f.GroupBox1;
  const Control& g4 = f.GroupBox4;
  ExpectPlacements({
      {"GroupBox1", f.GroupBox1, f.TabSheet1, "", {0, 0, 708, 445}},
      {"ComboBoxSeachClass", f.ComboBoxSeachClass, g1, "姓名", {8, 13, 65, 21}},
      {"searchkeyword", f.searchkeyword, g1, "请输入搜索关键词", {80, 15, 217, 21}},
      {"Button_Search", f.Button_Search, g1, "搜索", {300, 13, 53, 23}},
      {"Label16", f.Label16, g1, "按分类查看", {360, 18, 65, 13}},
      {"ComboBoxClass", f.ComboBoxClass, g1, "", {431, 14, 138, 21}},
      {"Button_First", f.Button_First, g1, "<|", {576, 14, 20, 20}},
      {"Button_Prior", f.Button_Prior, g1, "<", {600, 14, 20, 20}},
      {"Button_Next", f.Button_Next, g1, ">", {625, 14, 20, 20}},
      {"Button_Last", f.Button_Last, g1, "|>", {650, 14, 20, 20}},
      {"Button_Refresh", f.Button_Refresh, g1, "刷", {676, 14, 20, 20}},
      {"DBGrid1", f.DBGrid1, g1, "", {2, 43, 704, 172}},
      {"GroupBox4", f.GroupBox4, g1, "", {2, 215, 704, 228}},
      {"Label6", f.Label6, g4, "分类", {7, 16, 26, 13}},
      {"Edit_FenLei", f.Edit_FenLei, g4, "", {40, 12, 164, 21}},
      {"Button_Edit_FenLei_add", f.Button_Edit_FenLei_add, g4, "+", {204, 11, 20, 20}},
      {"Button_Edit_FenLei_Del", f.Button_Edit_FenLei_Del, g4, "-", {224, 11, 20, 20}},
      {"Label1", f.Label1, g4, "姓名", {7, 39, 26, 13}},
      {"Edit_XingMing", f.Edit_XingMing, g4, "", {40, 36, 163, 21}},
      {"Label4", f.Label4, g4, "QQ", {15, 64, 14, 13}},
      {"Edit_QQ", f.Edit_QQ, g4, "", {40, 60, 163, 21}},
      {"Button8", f.Button8, g4, "聊天", {205, 60, 43, 20}},
      {"Label3", f.Label3, g4, "手机", {7, 88, 26, 13}},
      {"Edit_ShouJi", f.Edit_ShouJi, g4, "", {40, 84, 163, 21}},
      {"Label2", f.Label2, g4, "电话", {8, 112, 26, 13}},
      {"Edit_DianHua", f.Edit_DianHua, g4, "", {40, 108, 163, 21}},
      {"Label19", f.Label19, g4, "地址", {8, 136, 26, 13}},
      {"Edit_DiZhi", f.Edit_DiZhi, g4, "", {40, 132, 163, 21}},
      {"Label22", f.Label22, g4, "传真", {8, 160, 26, 13}},
      {"Edit_ChuanZhen", f.Edit_ChuanZhen, g4, "", {40, 156, 163, 21}},
      {"Button6", f.Button6, g4, "发信", {206, 156, 43, 20}},
      {"Label28", f.Label28, g4, "邮箱", {8, 184, 26, 13}},
      {"Edit_YouXiang", f.Edit_YouXiang, g4, "", {40, 180, 163, 21}},
      {"Button5", f.Button5, g4, "访问", {206, 180, 43, 20}},
      {"Label29", f.Label29, g4, "主页", {8, 208, 26, 13}},
      {"Edit_WangZhi", f.Edit_WangZhi, g4, "", {40, 204, 163, 21}},
      {"Label5", f.Label5, g4, "备注", {256, 12, 26, 13}},
      {"Memo_BeiZhu", f.Memo_BeiZhu, g4, "", {286, 13, 331, 188}},
      {"Edit_BianHao", f.Edit_BianHao, g4, "", {310, 188, 163, 21}, false},
      {"Button_ClearAllEdit", f.Button_ClearAllEdit, g4, "清空表单", {272, 160, 75, 25}, false},
      {"Button1", f.Button1, g4, "添加", {632, 24, 57, 25}},
      {"Button2", f.Button2, g4, "修改", {632, 64, 57, 25}},
      {"Button3", f.Button3, g4, "删除", {632, 104, 57, 25}},
  });
  EXPECT_EQ(
      f.ComboBoxSeachClass.Items(),
      (std::vector<std::string>{"姓名", "QQ", "手机", "电话", "地址", "邮箱", "主页", "备注"}));
  EXPECT_TRUE(f.Edit_BianHao.ReadOnly());
  EXPECT_TRUE(GetWindowLongPtrW(f.Memo_BeiZhu.Handle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(TextColor(f.Label6.GetFont()), RGB(0, 0, 255));
}

TEST_F(MainWindowLayout, SettingsTab) {
  TForm1& f = *form_;
  const Control& g3 = f.GroupBox3;
  ExpectPlacements({
      {"GroupBox3", f.GroupBox3, f.TabSheet2, "设置密码", {0, 0, 708, 125}},
      {"GroupBox6", f.GroupBox6, f.TabSheet2, "常用操作", {0, 125, 708, 56}},
      {"GroupBox5", f.GroupBox5, f.TabSheet2, "特殊操作", {0, 181, 708, 60}},
      {"Label8", f.Label8, g3, "请输入密码", {8, 32, 65, 13}},
      {"Edit_Pass_A", f.Edit_Pass_A, g3, "", {78, 28, 121, 21}},
      {"Label9", f.Label9, g3, "确认密码", {20, 64, 52, 13}},
      {"Edit_Pass_B", f.Edit_Pass_B, g3, "", {78, 60, 121, 21}},
      {"Label17", f.Label17, g3, "密码可以是全数字/全字母/数字+字母组合", {8, 96, 242, 13}},
      {"Button7", f.Button7, g3, "确定", {240, 26, 75, 25}},
      {"Button_PassCleal", f.Button_PassCleal, g3, "重置", {240, 58, 75, 25}},
      {"Button11", f.Button11, f.GroupBox6, "压缩修复", {8, 19, 88, 25}},
      {"Label21", f.Label21, f.GroupBox6, "压缩数据库", {112, 24, 65, 13}},
      {"Button9", f.Button9, f.GroupBox5, "清空数据", {8, 21, 89, 25}},
      {"Label18",
       f.Label18,
       f.GroupBox5,
       "该操作将清空数据库中所有数据,请慎用.",
       {112, 27, 235, 13}},
  });
  EXPECT_EQ(TextColor(f.Label18.GetFont()), RGB(255, 0, 0));
  // Typed characters show as "*" and never as themselves.
  for (toolkit::Edit* edit : {&f.Edit_Pass_A, &f.Edit_Pass_B}) {
    EXPECT_EQ(edit->PasswordChar(), L'*');
    EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & ES_PASSWORD);
    for (wchar_t c : std::wstring(L"ab1")) SendMessageW(edit->Handle(), WM_CHAR, c, 0);
    EXPECT_EQ(edit->Text(), "ab1");  // the text itself is kept, only the display is masked
  }
}

TEST_F(MainWindowLayout, AboutTab) {
  TForm1& f = *form_;
  const Control& g2 = f.GroupBox2;
  ExpectPlacements({
      {"GroupBox2", f.GroupBox2, f.TabSheet3, "", {0, 0, 708, 445}},
      {"Image1", f.Image1, g2, "", {24, 24, 185, 177}},
      {"Label10", f.Label10, g2, "软件名称 Vorenta", {264, 24, 152, 16}},
      {"Label11", f.Label11, g2, "当前版本", {264, 56, 64, 16}},
      {"EditVer", f.EditVer, g2, "1.01.2010.0513", {337, 54, 121, 21}},
      {"Label12", f.Label12, g2, "官方网站 www.halvaro.example", {264, 90, 168, 16}},
      {"Label13", f.Label13, g2, "官方论坛 bbs.halvaro.example", {264, 122, 168, 16}},
      {"Label14", f.Label14, g2, "QQ群 10001", {265, 153, 104, 16}},
      {"Label15", f.Label15, g2, "邮箱 support@halvaro.example", {265, 187, 160, 16}},
      {"Memo1",
       f.Memo1,
       g2,
       "更新说明:\r\n1.修复了win7下不能正常生成快捷方式的问题\r\n2.修正了一个小bug",
       {24, 208, 497, 111}},
      {"Bevel1", f.Bevel1, g2, "", {24, 312, 497, 17}},
      {"Label23", f.Label23, g2, "伙伴网站一", {64, 336, 65, 13}},
      {"Label24", f.Label24, g2, "伙伴网站二", {152, 336, 65, 13}},
      {"Label25", f.Label25, g2, "伙伴网站三", {240, 336, 65, 13}},
      {"Label26", f.Label26, g2, "Halvaro网", {328, 336, 65, 13}},
      {"Label27", f.Label27, g2, "伙伴网站五", {416, 336, 74, 13}},
  });
  EXPECT_TRUE(f.EditVer.ReadOnly());
  EXPECT_NE(f.Image1.Bitmap(), nullptr);
  EXPECT_EQ(f.Label10.GetFont().height, 16);
  EXPECT_EQ(f.Label12.GetCursor(), toolkit::Cursor::Hand);
  EXPECT_EQ(TextColor(f.Label23.GetFont()), RGB(0, 128, 0));
}

// Keyboard order: the first tab stop of each container, then on.
TEST_F(MainWindowLayout, TabOrderFollowsTheLayout) {
  TForm1& f = *form_;
  auto next = [](const Control& c) { return GetWindow(c.Handle(), GW_HWNDNEXT); };
  EXPECT_EQ(GetWindow(f.PageControl1.Handle(), GW_HWNDPREV), nullptr);  // tab 0 on top
  EXPECT_EQ(next(f.PageControl1), f.Button_HIde.Handle());              // then 2
  EXPECT_EQ(next(f.Button_HIde), f.Button_CheckLogin.Handle());         // 3
  EXPECT_EQ(next(f.Button_Refresh), f.Button_Search.Handle());          // 1, 2
  EXPECT_EQ(next(f.Button_First), f.Button_Last.Handle());              // 7, 8
  EXPECT_EQ(next(f.Edit_DianHua), f.Edit_ShouJi.Handle());              // 5, 6
  EXPECT_TRUE(GetWindowLongPtrW(f.Edit_XingMing.Handle(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongPtrW(f.Label1.Handle(), GWL_STYLE) & WS_TABSTOP);
}

TEST_F(MainWindowLayout, TrayIconAndMenu) {
  TForm1& f = *form_;
  EXPECT_TRUE(f.CoolTrayIcon1.Visible());
  EXPECT_EQ(f.CoolTrayIcon1.Hint(), "Vorenta");
  EXPECT_NE(f.CoolTrayIcon1.Icon(), nullptr);
  EXPECT_EQ(f.CoolTrayIcon1.Menu(), &f.PopupMenu1);
  const char* expected[] = {"检测更新", "", "显示窗口", "隐藏窗口", "", "退出程序"};
  HMENU menu = f.PopupMenu1.Handle();
  ASSERT_EQ(GetMenuItemCount(menu), 6);
  for (int i = 0; i < 6; ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    EXPECT_EQ(toolkit::Narrow(text), expected[i]) << i;
    const bool separator =
        (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) != 0;
    EXPECT_EQ(separator, expected[i][0] == '\0') << i;
  }
  EXPECT_TRUE(f.Timer1.Enabled());
  EXPECT_EQ(f.Timer1.Interval(), 1000u);
}

TEST_F(MainWindowLayout, LoginWindowControlsAndFrame) {
  TForm2 f(*form_);
  RECT client;
  GetClientRect(f.Handle(), &client);
  EXPECT_EQ(client.right, 294);
  EXPECT_EQ(client.bottom, 161);
  EXPECT_EQ(f.Text(), "管理登录");
  EXPECT_FALSE(f.Visible());
  const Control& g = f.GroupBox1;
  ExpectPlacements({
      {"GroupBox1", f.GroupBox1, f, "", {0, 0, 294, 138}},
      {"Label1", f.Label1, g, "请输入管理密码：", {16, 24, 104, 13}},
      {"Edit_LoginPass", f.Edit_LoginPass, g, "", {40, 56, 220, 25}},
      {"Button_Logining", f.Button_Logining, g, "进入", {102, 96, 75, 25}},
      {"Button2", f.Button2, g, "退出", {184, 96, 75, 25}},
      {"Edit_Error", f.Edit_Error, g, "0", {24, 117, 33, 21}, false},
      {"Edit_LoginPass_Temp", f.Edit_LoginPass_Temp, g, "", {40, 88, 217, 21}, false},
      {"StatusBar1", f.StatusBar1, f, "", {0, 138, 294, 23}},
  });
  EXPECT_EQ(f.Edit_LoginPass.PasswordChar(), L'*');
  EXPECT_EQ(f.StatusBar1.PanelRightEdges(), std::vector<int>{-1});
  // The password field is first in the tab order, so it has the focus on opening.
  EXPECT_EQ(GetNextDlgTabItem(f.Handle(), nullptr, FALSE), f.Edit_LoginPass.Handle());
  EXPECT_EQ(GetWindow(f.Edit_LoginPass.Handle(), GW_HWNDNEXT), f.Button_Logining.Handle());
  EXPECT_EQ(f.DefaultButton(), nullptr);
}

}  // namespace
}  // namespace vorenta::ui
