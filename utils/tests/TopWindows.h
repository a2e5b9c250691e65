#pragma once

#include <windows.h>

#include <string>

// Top-level windows of the programs a test starts, found by process and
// window class.

// The process that started process; 0 when it is gone.
DWORD ParentProcess(DWORD process);

// A visible top-level window of that class, of process (0: any process)
// started by parent (0: by any); nullptr when none shows.
HWND FindTopWindow(DWORD process, const wchar_t* className, DWORD parent = 0);

// A visible top-level window of that class whose program lies in folder,
// whoever started it (the installer starts the product through the desktop
// shell); nullptr when none shows.
HWND FindProgramWindow(const wchar_t* className, const std::wstring& folder);
