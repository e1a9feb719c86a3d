#pragma once
// The program's modal boxes, all through the message-box seam.
#include <string>

namespace vorenta::toolkit {

// Text alone, one OK button, the application title as caption.
void ShowMessage(const std::string& text);
// Yes/No with caption "警告", a warning icon, kept on top of all windows.
// True only for Yes.
bool ConfirmWarning(const std::string& text);
// The general error report: the error's text, an error icon, the title.
void ShowErrorReport(const std::string& text);

}  // namespace vorenta::toolkit
