#pragma once

// Start-up's first step, in two parts.
//
// RestrictDllSearch restricts the DLL search of this process to the system
// folder where the system can (the current folder and the program's folder,
// where other downloads may have planted DLLs, are no longer searched),
// removes at least the current folder from it where it cannot, and makes
// delay-loaded libraries load from the system folder. True when the search
// is restricted to the system folder.
bool RestrictDllSearch();

// Loads a few system DLLs, by their full path in the system folder, that
// system components would otherwise look up by name later; they stay loaded.
// Where the search is not restricted, nothing may load a DLL before this.
// Failures are ignored.
void LoadSystemDlls();
