#pragma once
// Support for in-process window tests: one application object for the test
// program, a recorder for the message-box seam, and a scratch folder that
// stands in for the program folder.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ShellOpen.h"
#include "toolkit/Application.h"
#include "toolkit/Control.h"
#include "toolkit/Seams.h"

namespace vorenta::testing {

struct RecordedBox {
  std::string text;
  std::string caption;
  unsigned flags;
};

// Replaces the message-box seam for the life of the object: every box is
// recorded and answered with `answer`.
class BoxRecorder {
 public:
  explicit BoxRecorder(int answer = IDOK);
  ~BoxRecorder();
  const std::vector<RecordedBox>& Boxes() const { return boxes_; }
  // The answer to the boxes from now on.
  void SetAnswer(int answer) { answer_ = answer; }

 private:
  std::vector<RecordedBox> boxes_;
  int answer_;
};

struct OpenedAddress {
  HWND owner;
  std::string address;
};

// Replaces the shell-open seam for the life of the object: every address is
// recorded, and none is opened.
class ShellOpenRecorder {
 public:
  ShellOpenRecorder();
  ~ShellOpenRecorder();
  const std::vector<OpenedAddress>& Opened() const { return opened_; }
  void Clear() { opened_.clear(); }

 private:
  std::vector<OpenedAddress> opened_;
};

// A click on a button or a notifying label as the control tells its parent.
void ClickControl(const toolkit::Control& control);

// A fresh folder under the temporary folder, removed again; while it lives
// the program-folder seam points at it.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  const std::filesystem::path& Path() const { return path_; }
  // Writes `bytes` to a file in the folder.
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Handles the messages already waiting, so posted work and paints run.
void PumpMessages();

// The size of one line of text in the font the window has, measured apart
// from the way the toolkit measures it.
SIZE LineExtent(HWND window, const std::string& text);

}  // namespace vorenta::testing
