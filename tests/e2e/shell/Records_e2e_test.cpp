// A person's path through the records tab of the running program: log in
// and see the count, click a row, modify it, turn the wheel, delete a row,
// search, filter, add and remove a category.
#include <gtest/gtest.h>

#include "records/CategoryFile.h"
#include "tests/e2e/shell/Driver.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "abc123";

class RecordsPath : public ::testing::Test {
 protected:
  RecordsPath() {
    folder_.CreateBook(kPassword);
    const wchar_t* contacts[][3] = {
        {L"朋友", L"张三", L"10001"},
        {L"同事", L"李四", L"20002"},
        {L"朋友", L"张小明", L"30003"},
        {L"同事", L"王五", L"40004"},
    };
    for (const auto& c : contacts)
      folder_.Udbtool(L"sql", std::wstring(L"\"INSERT INTO data (分类,姓名,QQ) VALUES (?,?,?)\" ") +
                                  c[0] + L" " + c[1] + L" " + c[2]);
  }

  // Starts the program, logs in and waits for the main window.
  void LogIn() {
    run_ = std::make_unique<ProgramRun>(folder_.Exe());
    HWND login = run_->WaitForWindow(L"TForm2", 10s, L"管理登录");
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(WaitUntil(10s, [&] { return IsWindowVisible(login) != FALSE; }));
    main_ = run_->FindWindow(L"TForm1");
    ASSERT_NE(main_, nullptr);
    EnterPassword(login, Wide(kPassword));
    ASSERT_TRUE(WaitUntil(kWindowResponse, [&] { return IsWindowVisible(main_) != FALSE; }));
    status_ = FindChildAt(main_, STATUSCLASSNAMEW, 0, 561);
    grid_ = FindChildAt(main_, WC_LISTVIEWW, 2, 43);
    ASSERT_NE(status_, nullptr);
    ASSERT_NE(grid_, nullptr);
  }
  HWND Child(const wchar_t* className, int left, int top) const {
    HWND child = FindChildAt(main_, className, left, top);
    if (!child) ADD_FAILURE() << "no control at " << left << "," << top;
    return child;
  }
  void Press(int left, int top) const { PostMessageW(Child(L"Button", left, top), BM_CLICK, 0, 0); }
  // Waits for the box with that caption, answers it and returns its text.
  std::string Answer(const wchar_t* caption, int button) const {
    HWND box = run_->WaitForWindow(L"#32770", kWindowResponse, caption);
    if (!box) return "(no box)";
    const std::string text = MessageBoxText(box);
    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    WaitUntil(kWindowResponse, [&] { return !IsWindow(box); });
    return text;
  }
  bool PanelBecomes(int panel, const std::string& text) const {
    return WaitUntil(kWindowResponse,
                     [&] { return run_->StatusPanelText(status_, panel) == text; });
  }
  int Rows() const { return ListView_GetItemCount(grid_); }
  int SelectedRow() const { return ListView_GetNextItem(grid_, -1, LVNI_SELECTED); }
  void ClickRow(int row) const {
    const RECT r = run_->ListRowRect(grid_, row);
    PostClick(grid_, {r.left + 150, (r.top + r.bottom) / 2});
  }
  std::string NameEditor() const { return WindowTextOf(Child(L"Edit", 40, 36)); }
  void Wheel(short delta) const {
    PostMessageW(grid_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
  }

  ProgramFolder folder_;
  std::unique_ptr<ProgramRun> run_;
  HWND main_ = nullptr, status_ = nullptr, grid_ = nullptr;
};

TEST_F(RecordsPath, ListClickModifyWheelDeleteSearchFilterAndTheCategoryButtons) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EXPECT_TRUE(PanelBecomes(0, "共4条信息")) << run_->StatusPanelText(status_, 0);
  EXPECT_EQ(Rows(), 4);

  // A click on the second row fills the editors.
  ClickRow(1);
  ASSERT_TRUE(WaitUntil(kWindowResponse, [&] { return NameEditor() == "李四"; })) << NameEditor();
  EXPECT_EQ(run_->StatusPanelText(status_, 1), "2");
  EXPECT_EQ(WindowTextOf(Child(L"Edit", 40, 60)), "20002");

  // Modify: the listing comes back on the same row, and the book holds it.
  SetWindowTextOf(Child(L"Edit", 40, 60), "99999");
  Press(632, 64);
  EXPECT_EQ(Answer(L"Vorenta", IDOK), "修改成功.");
  ASSERT_TRUE(
      WaitUntil(kWindowResponse, [&] { return SelectedRow() == 1 && NameEditor().empty(); }));
  ClickRow(1);
  EXPECT_TRUE(
      WaitUntil(kWindowResponse, [&] { return WindowTextOf(Child(L"Edit", 40, 60)) == "99999"; }));

  // The wheel: one row per message, the record number stays.
  Wheel(-120);
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return SelectedRow() == 2; }));
  Wheel(120);
  Wheel(-120);
  Wheel(-120);
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return SelectedRow() == 3; }));
  Wheel(120);
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return SelectedRow() == 2; }));
  EXPECT_EQ(run_->StatusPanelText(status_, 1), "2");

  // Delete takes the current row, 张小明, after a Yes.
  Press(632, 104);
  EXPECT_EQ(Answer(L"警告", IDYES), "您真的要删除该记录吗?");
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] { return Rows() == 3; }));
  EXPECT_EQ(run_->StatusPanelText(status_, 0), "共4条信息");

  // Search by name.
  HWND keyword = Child(L"Edit", 80, 15);
  SetWindowTextOf(keyword, "张");
  Press(300, 13);
  EXPECT_TRUE(PanelBecomes(0, "关于张的信息,共搜索到1条")) << run_->StatusPanelText(status_, 0);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(WindowTextOf(keyword), "");

  // Typing into the filter box filters on each change of its text.
  HWND filter = Child(L"ComboBox", 431, 14);
  HWND filterEdit = FindWindowExW(filter, nullptr, L"Edit", nullptr);
  ASSERT_NE(filterEdit, nullptr);
  for (wchar_t c : std::wstring(L"同事")) PostMessageW(filterEdit, WM_CHAR, c, 0);
  EXPECT_TRUE(PanelBecomes(0, "同事分类下共有2条")) << run_->StatusPanelText(status_, 0);
  EXPECT_EQ(Rows(), 2);

  // A new category goes to the end of "class.dat" and to the filter box.
  HWND category = Child(L"ComboBox", 40, 12);
  SetWindowTextOf(FindWindowExW(category, nullptr, L"Edit", nullptr), "客户");
  Press(204, 11);
  EXPECT_EQ(Answer(L"Vorenta", IDOK), "新分类添加成功.");
  std::vector<std::string> expected = records::DefaultCategories();
  expected.push_back("客户");
  EXPECT_EQ(records::ParseCategoryText(folder_.Read("class.dat")), expected);
  EXPECT_EQ(run_->ComboItems(filter), expected);

  // And goes again when chosen from the list and removed.
  SendMessageW(category, CB_SETCURSEL, 6, 0);
  Press(224, 11);
  EXPECT_EQ(Answer(L"警告", IDYES), "您真的要删除该分类吗?");
  EXPECT_TRUE(WaitUntil(kWindowResponse, [&] {
    return records::ParseCategoryText(folder_.Read("class.dat")) == records::DefaultCategories();
  }));
  EXPECT_EQ(run_->ComboItems(filter), records::DefaultCategories());
  EXPECT_TRUE(run_->Running());
}

// The program keeps its book open while logged in; another program changes
// the book meanwhile (it is not locked out), and the program's next search
// finds that change.
TEST_F(RecordsPath, AnotherProgramAddsARecordWhileThisOneIsLoggedIn) {
  LogIn();
  ASSERT_TRUE(PanelBecomes(0, "共4条信息")) << run_->StatusPanelText(status_, 0);
  folder_.Udbtool(L"sql", L"\"INSERT INTO data (分类,姓名,QQ) VALUES (?,?,?)\" 朋友 张大 50005");
  SetWindowTextOf(Child(L"Edit", 80, 15), "张");
  Press(300, 13);
  EXPECT_TRUE(PanelBecomes(0, "关于张的信息,共搜索到3条")) << run_->StatusPanelText(status_, 0);
  EXPECT_EQ(Rows(), 3);
}

}  // namespace
}  // namespace vorenta::e2e
