#pragma once
// Ids of the program's resources, shared by the .rc file and the code.
#define IDI_WINDOW 101  // 16x16 window icon; the first icon is also the file's
#define IDI_TRAY 102    // 32x32 tray icon
#define IDB_BANNER 201  // 716x56 banner
#define IDB_ABOUT 202   // 300x296 about picture
