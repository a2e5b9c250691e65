#pragma once

#include <windows.h>

#include <functional>

// The installer with its window: creates the main window, runs it modally
// until it is gone and returns the process's exit code. afterFirstFrame runs
// on the window's thread once its first frame is painted.
int RunWindowMode(HINSTANCE instance, std::function<void()> afterFirstFrame);
