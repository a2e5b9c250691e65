#pragma once

// Start-up's first step: restricts the DLL search of this process to the
// system folder (the current folder and the program's folder, where other
// downloads may have planted DLLs, are no longer searched), makes delay-loaded
// libraries load by their full path in the system folder, and loads a few
// system DLLs that system components would otherwise look up later. Failures
// are ignored.
void PreloadSystemDlls();
