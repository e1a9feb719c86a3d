// The commands that open addresses: the maker's and the partners' pages with
// the version, and the editor panel's web, mail and chat buttons; each
// address recorded through the shell-open seam, none opened.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "records/Address.h"
#include "tests/win/support/WinTestSupport.h"
#include "ui/Unit1.h"

namespace vorenta::ui {
namespace {

settings::Settings DistinctAddresses() {
  settings::Settings s;
  s.HomePageAddress = "http://home.example";
  s.ForumAddress = "http://forum.example";
  s.ChatServiceHost = "chat.example";
  s.AboutLinks = {{"一", "http://p1.example"},
                  {"二", "http://p2.example"},
                  {"三", "http://p3.example"},
                  {"Halvaro网", "http://home.example"},
                  {"五", "http://p5.example"}};
  return s;
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("_.udb", "present");
    form_ = std::make_unique<TForm1>(DistinctAddresses());
    ASSERT_TRUE(boxes_.Boxes().empty());
  }
  // What one command opened; empty when it opened nothing.
  std::vector<std::string> OpenedBy(const std::function<void()>& command) {
    opened_.Clear();
    command();
    std::vector<std::string> addresses;
    for (const auto& o : opened_.Opened()) {
      EXPECT_EQ(o.owner, form_->Handle());
      addresses.push_back(o.address);
    }
    return addresses;
  }

  testing::ProgramFolder folder_;
  testing::BoxRecorder boxes_;
  testing::ShellOpenRecorder opened_;
  std::unique_ptr<TForm1> form_;
};

using Addresses = std::vector<std::string>;

TEST_F(Links, EachLinkOpensItsPageWithTheProjectWordAndVersion) {
  TForm1& f = *form_;
  const std::string tail = "/?qq=Kestrune1.01.2010.0513";
  struct Case {
    const char* name;
    std::function<void()> click;
    std::string address;
  };
  const Case cases[] = {
      // Hidden and logged out, as it is here: the menu item needs no login.
      {"tray menu 检测更新", [&] { f.Aboutme.Click(); }, "http://home.example" + tail},
      {"button Halvaro", [&] { testing::ClickControl(f.ButtonWEB); }, "http://home.example" + tail},
      {"banner", [&] { SendMessageW(f.Image2.Handle(), WM_LBUTTONUP, 0, 0); },
       "http://home.example" + tail},
      {"Label12, captioned with the home page", [&] { testing::ClickControl(f.Label12); },
       "http://forum.example" + tail},
      {"Label13", [&] { testing::ClickControl(f.Label13); }, "http://forum.example" + tail},
      {"Label23", [&] { testing::ClickControl(f.Label23); }, "http://p1.example" + tail},
      {"Label24", [&] { testing::ClickControl(f.Label24); }, "http://p2.example" + tail},
      {"Label25", [&] { testing::ClickControl(f.Label25); }, "http://p3.example" + tail},
      {"Label26, the maker's site", [&] { testing::ClickControl(f.Label26); },
       "http://home.example" + tail},
      {"Label27", [&] { testing::ClickControl(f.Label27); }, "http://p5.example" + tail},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenedBy(c.click), Addresses{c.address}) << c.name;
  EXPECT_TRUE(boxes_.Boxes().empty());  // nothing is ever said
}

TEST_F(Links, TheVersionIsReadAtTheClick) {
  form_->EditVer.SetText("2.0");
  EXPECT_EQ(OpenedBy([&] { form_->Aboutme.Click(); }),
            Addresses{"http://home.example/?qq=Kestrune2.0"});
}

TEST_F(Links, WebMailAndChatTakeTheFieldsAsTyped) {
  TForm1& f = *form_;
  struct Case {
    const char* name;
    std::string homePage, email, qq;
    Addresses web, mail, chat;
  };
  const Case cases[] = {
      {"all empty: nothing opens", "", "", "", {}, {}, {}},
      {"blanks are not empty (a home page of blanks is no web address)",
       "  ",
       " ",
       "  ",
       {},
       {"mailto: "},
       {"http://chat.example/msgrd?V=1&Uin=  &Site=home.example&Menu=yes"}},
      {"no scheme added, & and = kept",
       "www.example.com",
       "a@b.example?cc=c@d.example",
       "1&Menu=no",
       {"www.example.com"},
       {"mailto:a@b.example?cc=c@d.example"},
       {"http://chat.example/msgrd?V=1&Uin=1&Menu=no&Site=home.example&Menu=yes"}},
      {"Chinese texts",
       "http://例子.example/页",
       "王@例子.example",
       "号码",
       {"http://例子.example/页"},
       {"mailto:王@例子.example"},
       {"http://chat.example/msgrd?V=1&Uin=号码&Site=home.example&Menu=yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Typed, never stored.
    f.Edit_WangZhi.SetText(c.homePage);
    f.Edit_YouXiang.SetText(c.email);
    f.Edit_QQ.SetText(c.qq);
    EXPECT_EQ(OpenedBy([&] { testing::ClickControl(f.Button5); }), c.web);
    EXPECT_EQ(OpenedBy([&] { testing::ClickControl(f.Button6); }), c.mail);
    EXPECT_EQ(OpenedBy([&] { testing::ClickControl(f.Button8); }), c.chat);
  }
  ASSERT_EQ(boxes_.Boxes().size(), 1u);  // the home page of blanks
  EXPECT_EQ(boxes_.Boxes()[0].text, records::kNotAWebAddressMessage);
}

TEST_F(Links, AHomePageThatIsNoWebAddressIsSaidAndNotOpened) {
  const char* const texts[] = {"C:\\Windows\\System32\\calc.exe", "\\\\host\\share\\x.exe",
                               "file:///C:/x.exe", "notepad"};
  for (const char* text : texts) {
    form_->Edit_WangZhi.SetText(text);
    EXPECT_EQ(OpenedBy([&] { testing::ClickControl(form_->Button5); }), Addresses{}) << text;
  }
  ASSERT_EQ(boxes_.Boxes().size(), std::size(texts));
  for (const auto& box : boxes_.Boxes()) EXPECT_EQ(box.text, records::kNotAWebAddressMessage);
}

}  // namespace
}  // namespace vorenta::ui
