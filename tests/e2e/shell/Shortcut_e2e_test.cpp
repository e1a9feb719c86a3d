// The desktop shortcut that every start writes, read back by lnkinfo: it
// points at the copy of the program that ran, in that copy's folder.
#include <gtest/gtest.h>

#include "tests/e2e/shell/Driver.h"
#include "tests/win/support/LnkInfo.h"

namespace vorenta::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Shortcut, EveryStartPointsTheDesktopShortcutAtTheCopyThatRan) {
  std::filesystem::remove(DesktopShortcut());
  ProgramFolder first, second;
  for (const ProgramFolder* folder : {&first, &second}) {
    folder->CreateBook("abc123");
    {
      ProgramRun run(folder->Exe());
      // Start-up has finished once the login window, created after it, exists.
      ASSERT_NE(run.WaitForWindow(L"TForm2", 10s), nullptr);
    }
    ASSERT_TRUE(std::filesystem::exists(DesktopShortcut()));
    const testing::LnkInfo info = testing::ReadWithLnkinfo(DesktopShortcut());
    EXPECT_EQ(info.localPath, Utf8(folder->Exe().wstring())) << info.output;
    EXPECT_EQ(info.workingDirectory, Utf8(folder->Path().wstring()) + "\\") << info.output;
  }
}

}  // namespace
}  // namespace vorenta::e2e
