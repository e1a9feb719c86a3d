// The toolkit's windows in-process: the general error report, the boxes of
// the conventions, control events, timers and the tray icon.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/win/support/WinTestSupport.h"
#include "toolkit/Application.h"
#include "toolkit/Components.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Form.h"
#include "toolkit/StdControls.h"
// Needs the declarations that the toolkit's headers bring.
#include <shellapi.h>

namespace vorenta::toolkit {
namespace {

class TestForm : public Form {
 public:
  TestForm()
      : Form({.className = L"TTestForm",
              .caption = "test",
              .clientWidth = 300,
              .clientHeight = 200}) {}
};

TEST(ErrorReport, AnExceptionLeavingAHandlerIsReportedAndTheProgramCarriesOn) {
  testing::BoxRecorder boxes;
  TestForm form;
  Button button;
  button.Create(&form, {.rect = {10, 10, 75, 25}, .caption = "b"});
  struct Case {
    std::function<void()> handler;
    const char* text;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("Not a valid password."); }, "Not a valid password."},
      {[] { throw 42; }, "未知错误."},
  };
  for (const auto& c : cases) {
    button.onClick = c.handler;
    SendMessageW(button.Handle(), BM_CLICK, 0, 0);  // through the system's frames
  }
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(boxes.Boxes()[i].text, cases[i].text);
    EXPECT_EQ(boxes.Boxes()[i].caption, "Vorenta");
    EXPECT_EQ(boxes.Boxes()[i].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
  }
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  // Clicked from code, the button is part of the caller's handler: the error
  // ends that handler instead of being reported here.
  button.onClick = [] { throw std::runtime_error("from code"); };
  EXPECT_THROW(button.Click(), std::runtime_error);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST(ErrorReport, TheWidgetsReportThroughTheSeamTheApplicationSets) {
  testing::BoxRecorder boxes;
  TestForm form;
  Button button;
  button.Create(&form, {.rect = {10, 10, 75, 25}, .caption = "b"});
  std::vector<std::string> reported;
  SetErrorReport([&](std::exception_ptr error) { reported.push_back(ErrorText(error)); });
  button.onClick = [] { throw std::runtime_error("to the other report"); };
  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  // The application's report again, as the application set it.
  SetErrorReport([](std::exception_ptr error) { Application::Instance().HandleException(error); });
  EXPECT_EQ(reported, std::vector<std::string>{"to the other report"});
  EXPECT_TRUE(boxes.Boxes().empty());
  SendMessageW(button.Handle(), BM_CLICK, 0, 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "to the other report");
}

TEST(ErrorReport, AReplacedWindowProcedureThatThrowsIsReportedToo) {
  testing::BoxRecorder boxes;
  TestForm form;
  Edit edit;
  edit.Create(&form, {.rect = {10, 10, 100, 21}});
  const WindowMethod saved = edit.WindowProc();
  edit.SetWindowProc([saved](UINT message, WPARAM w, LPARAM l) -> LRESULT {
    if (message == WM_USER + 7) throw std::runtime_error("boom");
    return saved(message, w, l);
  });
  EXPECT_EQ(SendMessageW(edit.Handle(), WM_USER + 7, 0, 0), 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "boom");
  edit.SetText("still works");
  EXPECT_EQ(edit.Text(), "still works");
}

TEST(Boxes, MessageAndConfirmation) {
  {
    testing::BoxRecorder boxes;
    ShowMessage("添加成功.");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "添加成功.");
    EXPECT_EQ(boxes.Boxes()[0].caption, "Vorenta");
    EXPECT_EQ(boxes.Boxes()[0].flags, static_cast<unsigned>(MB_OK));
  }
  const struct {
    int answer;
    bool goesOn;
  } answers[] = {{IDYES, true}, {IDNO, false}, {IDCANCEL, false}, {0, false}};
  for (const auto& a : answers) {
    testing::BoxRecorder boxes(a.answer);
    EXPECT_EQ(ConfirmWarning("您真的要删除该分类吗?"), a.goesOn) << a.answer;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "警告");
    EXPECT_EQ(boxes.Boxes()[0].flags,
              static_cast<unsigned>(MB_YESNO | MB_ICONWARNING | MB_TOPMOST | MB_DEFBUTTON3));
  }
}

TEST(Controls, EventsReachTheirHandlers) {
  TestForm form;
  Edit edit;
  edit.Create(&form, {.rect = {10, 10, 100, 21}});
  // A filter that lets digits through and discards the rest.
  edit.onKeyPress = [](wchar_t& key) {
    if (key < L'0' || key > L'9') key = 0;
  };
  int changes = 0;
  edit.onChange = [&] { ++changes; };
  for (wchar_t c : std::wstring(L"1a2网")) SendMessageW(edit.Handle(), WM_CHAR, c, 0);
  EXPECT_EQ(edit.Text(), "12");
  EXPECT_EQ(changes, 2);

  ComboBox combo;
  combo.Create(&form, {.rect = {10, 40, 100, 21}, .items = {"甲", "乙"}});
  std::string seen;
  combo.onChange = [&] { seen = combo.Text(); };
  SendMessageW(combo.Handle(), CB_SETCURSEL, 1, 0);
  // What the list sends when the user picks an item: the handler already
  // sees the chosen text.
  SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(combo.Id(), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo.Handle()));
  EXPECT_EQ(seen, "乙");
  EXPECT_EQ(combo.ItemIndex(), 1);

  Label label;
  label.Create(&form, {.rect = {10, 70, 60, 13}, .caption = "link", .cursor = Cursor::Hand});
  int labelClicks = 0;
  label.onClick = [&] { ++labelClicks; };
  SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(label.Id(), STN_CLICKED),
               reinterpret_cast<LPARAM>(label.Handle()));
  EXPECT_EQ(labelClicks, 1);

  Button hidden;
  hidden.Create(&form, {.rect = {10, 90, 75, 25}, .visible = false});
  int commands = 0;
  hidden.onClick = [&] { ++commands; };
  hidden.Click();  // commands run by clicking hidden buttons from code
  EXPECT_EQ(commands, 1);
}

// A label keeps its corner and takes its caption's size, so that no font cuts
// the caption, also when the caption changes; off, it keeps the laid-out size.
TEST(Controls, ALabelTakesTheSizeOfItsCaption) {
  TestForm form;
  const Font tall{.height = 24};
  struct Case {
    const char* what;
    Rect rect;
    std::string caption;
    const Font* font = nullptr;
  };
  const Case cases[] = {
      {"wider than laid out", {0, 0, 60, 13}, "官方网站 www.a-rather-long-host-name.example"},
      {"smaller than laid out", {10, 20, 200, 40}, "短"},
      {"a font taller than the laid-out height", {5, 70, 26, 13}, "QQ", &tall},
      {"empty: the height of a line", {0, 110, 50, 13}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Label label;
    label.Create(&form, {.rect = c.rect, .caption = c.caption, .font = c.font});
    const SIZE extent = testing::LineExtent(label.Handle(), c.caption.empty() ? " " : c.caption);
    const Rect r = label.BoundsRect();
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.width, extent.cx);
    EXPECT_EQ(r.height, extent.cy);
  }

  Label relabelled, fixed;
  relabelled.Create(&form, {.rect = {0, 140, 10, 13}, .caption = "短"});
  const std::string longer = "一个长得多的标题";
  relabelled.SetText(longer);
  EXPECT_EQ(relabelled.BoundsRect().width, testing::LineExtent(relabelled.Handle(), longer).cx);
  fixed.Create(&form, {.rect = {0, 160, 60, 13}, .caption = longer, .autoSize = false});
  EXPECT_EQ(fixed.BoundsRect(), (Rect{0, 160, 60, 13}));
}

TEST(Controls, EnterPressesTheDefaultButtonOnceThereIsOne) {
  TestForm form;
  Edit edit;
  edit.Create(&form, {.rect = {10, 10, 100, 21}, .tabOrder = 0});
  Button button;
  button.Create(&form, {.rect = {10, 40, 75, 25}, .tabOrder = 1});
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  MSG enter{edit.Handle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  IsDialogMessageW(form.Handle(), &enter);
  EXPECT_EQ(clicks, 0);
  form.SetDefaultButton(&button);
  IsDialogMessageW(form.Handle(), &enter);
  EXPECT_EQ(clicks, 1);
}

TEST(Timers, TickWhileEnabledOnly) {
  Timer timer({.interval = 20, .enabled = false});
  int ticks = 0;
  timer.onTimer = [&] { ++ticks; };
  auto pumpFor = [](std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      testing::PumpMessages();
      Sleep(5);
    }
  };
  pumpFor(std::chrono::milliseconds(150));
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_GE(ticks, 1);
  timer.SetEnabled(false);
  const int stopped = ticks;
  pumpFor(std::chrono::milliseconds(150));
  EXPECT_EQ(ticks, stopped);
}

// Whether the shell holds our icon: modifying an icon it does not know fails.
bool ShellHasIcon(const TrayIcon& icon) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = icon.WindowHandle();
  data.uID = 1;
  data.uFlags = NIF_TIP;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

TEST(TrayIcon, ClickIsTheLeftButtonsReleaseAfterItsPress) {
  TrayIcon icon({.hint = "Vorenta", .icon = LoadIconW(nullptr, IDI_APPLICATION)});
  icon.SetVisible(true);
  int clicks = 0;
  icon.onClick = [&] { ++clicks; };
  auto mouse = [&](UINT message) {
    SendMessageW(icon.WindowHandle(), TrayIcon::kCallbackMessage, 1, message);
  };
  mouse(WM_LBUTTONUP);  // a release without a press on the icon
  EXPECT_EQ(clicks, 0);
  mouse(WM_LBUTTONDOWN);
  EXPECT_EQ(clicks, 0);
  mouse(WM_LBUTTONUP);
  EXPECT_EQ(clicks, 1);
  mouse(WM_LBUTTONDBLCLK);
  mouse(WM_LBUTTONUP);
  EXPECT_EQ(clicks, 1);
}

TEST(TrayIcon, RightButtonOpensTheMenuAndTheChosenItemRuns) {
  MenuItem first("检测更新"), separator("-"), second("显示窗口");
  PopupMenu menu;
  menu.SetItems({&first, &separator, &second});
  int firstClicks = 0, secondClicks = 0;
  first.onClick = [&] { ++firstClicks; };
  second.onClick = [&] { ++secondClicks; };
  TrayIcon icon({.hint = "Vorenta", .icon = LoadIconW(nullptr, IDI_APPLICATION), .menu = &menu});
  icon.SetVisible(true);
  // Once the menu is open, keys from the queue choose: down selects the first
  // command, down again skips the separator to the second, Enter runs it.
  static HWND target;  // a timer procedure cannot capture
  target = icon.WindowHandle();
  SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(target, WM_KEYDOWN, key, 0);
  });
  SendMessageW(icon.WindowHandle(), TrayIcon::kCallbackMessage, 1, WM_RBUTTONDOWN);
  EXPECT_EQ(firstClicks, 0);
  EXPECT_EQ(secondClicks, 1);
}

TEST(TrayIcon, AddedAgainWhenTheTaskbarIsCreatedAndRemovedWithTheObject) {
  HWND window;
  {
    TrayIcon icon({.hint = "Vorenta", .icon = LoadIconW(nullptr, IDI_APPLICATION)});
    icon.SetVisible(true);
    window = icon.WindowHandle();
    ASSERT_TRUE(ShellHasIcon(icon));
    // As if the shell had restarted and lost its icons.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &data);
    ASSERT_FALSE(ShellHasIcon(icon));
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(ShellHasIcon(icon));
  }
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = window;
  gone.uID = 1;
  gone.uFlags = NIF_TIP;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &gone));
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace vorenta::toolkit
