#pragma once

// Process-wide steps of the installer's start-up.

// Restricts the DLL search to the system folder (where the system offers
// that) and drops the current folder from it, then loads the system DLLs
// that would otherwise be looked for beside the program, by full path.
// Failures are ignored.
void PreloadSystemDlls();

// Installs the filter that reports a crash to the usage analytics before the
// system's own handling ends the process.
void InstallCrashFilter();
