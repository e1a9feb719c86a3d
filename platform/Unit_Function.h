#pragma once
// The program's taskbar button. It belongs to the application window, which
// has one while it is shown and its extended style lacks WS_EX_TOOLWINDOW.
// Both routines change that one bit and leave every other one as it is.

namespace vorenta::platform {

// Hides the application window and gives it WS_EX_TOOLWINDOW, so that even
// when the toolkit shows it again (for the login window) it has no button.
void HideTaskbarButton();

// Shows the application window and clears WS_EX_TOOLWINDOW.
void ShowTaskbarButton();

}  // namespace vorenta::platform
