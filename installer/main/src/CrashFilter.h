#pragma once

// Installs the filter that reports a crash to the usage analytics before the
// system's own handling ends the process.
void InstallCrashFilter();
