#pragma once

#include <windows.h>

// The installer with its window: creates the main window, runs it modally
// until it is gone and returns the process's exit code.
int RunWindowMode(HINSTANCE instance);
