#include "tests/win/support/WinTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "toolkit/Text.h"

namespace vorenta::testing {
namespace {

// The test program's application, created before the first test.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    application_ = std::make_unique<toolkit::Application>();
    application_->Initialize();
    application_->SetTitle("Vorenta");
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<toolkit::Application> application_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

BoxRecorder::BoxRecorder(int answer) : answer_(answer) {
  toolkit::Seams().messageBox = [this](HWND, const std::string& text, const std::string& caption,
                                       unsigned flags) {
    boxes_.push_back({text, caption, flags});
    return answer_;
  };
}

BoxRecorder::~BoxRecorder() { toolkit::ResetSeams(); }

ShellOpenRecorder::ShellOpenRecorder() {
  platform::ShellOpenSeam() = [this](HWND owner, const std::string& address) {
    opened_.push_back({owner, address});
  };
}

ShellOpenRecorder::~ShellOpenRecorder() { platform::ResetShellOpenSeam(); }

void ClickControl(const toolkit::Control& control) {
  // BN_CLICKED and STN_CLICKED are both 0.
  SendMessageW(GetParent(control.Handle()), WM_COMMAND, MAKEWPARAM(control.Id(), BN_CLICKED),
               reinterpret_cast<LPARAM>(control.Handle()));
}

ProgramFolder::ProgramFolder() {
  static int counter = 0;
  path_ =
      std::filesystem::temp_directory_path() /
      ("vorenta-win-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  const std::string folder = toolkit::Narrow(path_.wstring()) + "\\";
  toolkit::Seams().programFolder = [folder] { return folder; };
}

ProgramFolder::~ProgramFolder() {
  toolkit::ResetSeams();
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ProgramFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / toolkit::Wide(name), std::ios::binary);
  out << bytes;
}

std::string ProgramFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / toolkit::Wide(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ProgramFolder::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ / toolkit::Wide(name));
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

SIZE LineExtent(HWND window, const std::string& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  const std::wstring wide = toolkit::Wide(text);
  SIZE extent{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return extent;
}

}  // namespace vorenta::testing
