/*
 * Parses the installer's command line into flags, an install folder, a log path and a list of
 * problems. The constructor splits the line with CommandLineToArgvW, skips the program's own
 * argument and passes each one to Read. Read tries the installer's own switches first, then the
 * configuration's switch names, and records anything else as a problem. A repeated -log or
 * -instdir keeps the first value given.
 */
#include "CInstallerSwitches.h"

#include "InstallerConfig.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace {

// CommandLineToArgvW allocates the array as one block, and LocalFree releases it.
struct ArgvCleanup {
    void operator()(LPWSTR* argv) const { ::LocalFree(argv); }
};

// "-name=value" or "/name=value" split at the first "="; no "=": value empty.
bool Split(const std::wstring& argument, std::wstring& name, std::wstring& value)
{
    // For "-log=C:\a=b.txt", name is "-log" and value is "C:\a=b.txt". For "-silent", value is
    // empty and the result is false. "-log=" returns true with an empty value.
    const size_t eq = argument.find(L'=');
    name = argument.substr(0, eq);
    value = eq == std::wstring::npos ? std::wstring() : argument.substr(eq + 1);
    return eq != std::wstring::npos;
}

} // namespace

CInstallerSwitches::CInstallerSwitches(const std::wstring& commandLine)
{
    // An empty line would read as the module path alone.
    if (commandLine.empty()) return;
    int count = 0;
    std::unique_ptr<LPWSTR, ArgvCleanup> argv(::CommandLineToArgvW(commandLine.c_str(), &count));
    if (!argv) return;
    // The first argument is the program itself.
    for (int i = 1; i < count; ++i) Read(argv.get()[i]);
}

void CInstallerSwitches::Read(const std::wstring& argument)
{
    std::wstring name, value;
    const bool assigned = Split(argument, name, value);
    // Flags count only when written without "=". "-silent=1" falls through and becomes a problem
    // unless InstallerConfig::IsSwitch accepts "-silent".
    if (!assigned && (argument == L"-silent" || argument == L"/S")) {
        silent_ = true;
    } else if (!assigned && argument == L"-events") {
        events_ = true;
    } else if (!assigned && argument == L"-startproduct") {
        startProduct_ = true;
    } else if (name == L"-log" || name == L"/log") {
        if (value.empty()) {
            problems_.push_back(name + L" needs a path: " + name + L"=<path>");
        } else if (logPath_.empty()) {
            logPath_ = value;
        }
    } else if (name == L"-instdir") {
        if (value.empty()) {
            problems_.push_back(L"-instdir needs a folder: -instdir=<folder>");
        } else if (!hasInstallFolder_) {
            hasInstallFolder_ = true;
            installFolder_ = value;
        }
    } else if (InstallerConfig::IsSwitch(name)) {
        // A configuration switch written with a value records nothing here.
        if (!assigned) problems_.push_back(name + L" needs a value: " + name + L"=<value>");
    } else {
        problems_.push_back(L"unknown switch: " + argument);
    }
}
