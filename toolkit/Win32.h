#pragma once
// The one place the toolkit pulls in the Windows headers, with the settings
// every unit of it expects.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
// Needs the declarations above.
#include <commctrl.h>
#include <windowsx.h>
