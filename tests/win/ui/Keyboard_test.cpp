// The main window from the keyboard: the order Tab walks on each page, and
// the 备注 memo, which breaks lines on Enter and leaves Tab to the form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/support/WinTestSupport.h"
#include "ui/Unit1.h"

namespace vorenta::ui {
namespace {

using toolkit::Control;

class Keyboard : public ::testing::Test {
 protected:
  Keyboard() {
    folder_.Write("_.udb", "only its presence counts here");
    form_ = std::make_unique<TForm1>(settings::Settings{});
    form_->Show();
    testing::PumpMessages();
  }
  ~Keyboard() override { SetModifiers(false, false); }

  static void SetModifiers(bool shift, bool control) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
  }

  // A key pressed where the focus is, through the program's own message
  // loop (the dialog manager of the active form, then the control).
  void Press(WPARAM key, bool shift = false, bool control = false) {
    SetModifiers(shift, control);
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
    PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000001);
    toolkit::Application::Instance().ProcessMessages();
    SetModifiers(false, false);
  }

  // The controls Tab visits from `first` until it comes back to it.
  std::vector<HWND> TabCycle(HWND first) const {
    std::vector<HWND> cycle{first};
    for (HWND at = first;;) {
      at = GetNextDlgTabItem(form_->Handle(), at, FALSE);
      if (at == first || !at || cycle.size() > 100) return cycle;
      cycle.push_back(at);
    }
  }

  static std::vector<HWND> Handles(std::initializer_list<const Control*> controls) {
    std::vector<HWND> handles;
    for (const Control* c : controls) handles.push_back(c->Handle());
    return handles;
  }

  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_;
  std::unique_ptr<TForm1> form_;
};

// Each container's controls in the order of their tab numbers, hidden ones
// passed over, containers entered where they stand: the window's buttons
// (tabs 2, 4, 5) come after the page control (tab 0).
TEST_F(Keyboard, TabWalksEachPageInTheOrderOfItsTabNumbers) {
  TForm1& f = *form_;
  const struct {
    int page;
    std::vector<HWND> cycle;
  } pages[] = {
      {0, Handles({&f.DBGrid1,
                   &f.Button_Refresh,
                   &f.Button_Search,
                   &f.searchkeyword,
                   &f.ComboBoxClass,
                   &f.ComboBoxSeachClass,
                   &f.Button_First,
                   &f.Button_Last,
                   &f.Button_Next,
                   &f.Button_Prior,
                   &f.Edit_FenLei,
                   &f.Button_Edit_FenLei_add,
                   &f.Button_Edit_FenLei_Del,
                   &f.Edit_XingMing,
                   &f.Edit_QQ,
                   &f.Edit_DianHua,
                   &f.Edit_ShouJi,
                   &f.Edit_ChuanZhen,
                   &f.Edit_YouXiang,
                   &f.Edit_WangZhi,
                   &f.Memo_BeiZhu,
                   &f.Button1,
                   &f.Button2,
                   &f.Button3,
                   &f.Button5,
                   &f.Button6,
                   &f.Button8,
                   &f.Edit_DiZhi,
                   &f.Button_HIde,
                   &f.ButtonWEB,
                   &f.Button4})},
      {1, Handles({&f.Edit_Pass_A, &f.Edit_Pass_B, &f.Button7, &f.Button_PassCleal, &f.Button9,
                   &f.Button11, &f.Button_HIde, &f.ButtonWEB, &f.Button4})},
      {2, Handles({&f.EditVer, &f.Memo1, &f.Button_HIde, &f.ButtonWEB, &f.Button4})},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    f.PageControl1.SetActivePageIndex(p.page);
    EXPECT_EQ(TabCycle(p.cycle[0]), p.cycle);
  }
}

TEST_F(Keyboard, TheMemoBreaksLinesOnEnterAndLeavesTabShiftTabAndCtrlTabToTheForm) {
  TForm1& f = *form_;
  const struct {
    const char* name;
    bool shift, control;
    const Control& lands;
  } moves[] = {
      {"Tab", false, false, f.Button1},
      {"Shift+Tab", true, false, f.Edit_WangZhi},
      {"Ctrl+Tab", false, true, f.Button1},
      {"Ctrl+Shift+Tab", true, true, f.Edit_WangZhi},
  };
  f.Memo_BeiZhu.SetText("第一行");
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    f.Memo_BeiZhu.SetFocus();
    Press(VK_TAB, m.shift, m.control);
    EXPECT_EQ(GetFocus(), m.lands.Handle());
  }
  EXPECT_EQ(f.Memo_BeiZhu.Text(), "第一行");  // no tab was typed

  // Back in by Shift+Tab, with nothing selected: typing does not replace
  // the notes. Enter breaks the line and presses no button.
  f.Button1.SetFocus();
  SendMessageW(f.Memo_BeiZhu.Handle(), EM_SETSEL, 3, 3);
  Press(VK_TAB, true);
  ASSERT_EQ(GetFocus(), f.Memo_BeiZhu.Handle());
  DWORD start = 0, end = 0;
  SendMessageW(f.Memo_BeiZhu.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, end);
  SendMessageW(f.Memo_BeiZhu.Handle(), EM_SETSEL, 3, 3);
  Press(VK_RETURN);
  EXPECT_EQ(f.Memo_BeiZhu.Text(), "第一行\r\n");
  EXPECT_EQ(GetFocus(), f.Memo_BeiZhu.Handle());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(Keyboard, EscapeInTheMemoLeavesThePanelAsItIs) {
  TForm1& f = *form_;
  f.Memo_BeiZhu.SetText("备注");
  f.Memo_BeiZhu.SetFocus();
  Press(VK_ESCAPE);
  testing::PumpMessages();
  EXPECT_TRUE(IsWindow(f.GroupBox4.Handle()));
  EXPECT_TRUE(IsWindow(f.Memo_BeiZhu.Handle()));
  EXPECT_EQ(f.Memo_BeiZhu.Text(), "备注");
}

TEST_F(Keyboard, TheAboutMemoLeavesTabToTheFormToo) {
  TForm1& f = *form_;
  f.PageControl1.SetActivePageIndex(2);
  f.Memo1.SetFocus();
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), f.Button_HIde.Handle());
  Press(VK_TAB, true);
  EXPECT_EQ(GetFocus(), f.Memo1.Handle());
}

}  // namespace
}  // namespace vorenta::ui
