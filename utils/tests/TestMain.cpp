// The main of every test program: runs the tests, then ends the process at
// once with their result. Under Wine a normal exit can stall for good after
// the last test passed: the C runtime's exit flushes every open stream and
// runs the exit handlers while detached threads (an analytics flush, a
// runtime helper) may still hold or wait for their locks. The test framework
// has flushed its own output by then (standard error is unbuffered), so
// nothing is lost by ending without that exit or a flush of all streams.
// The shipped programs' own exit paths are checked by the end-to-end tests,
// which run them as processes of their own.
//
// Each test program gets a package cache of its own (the installer's
// MELVANE_PACKAGE_CACHE_TAG, inherited by the installers it starts), so that
// test programs running side by side never share downloads; it is deleted
// at the end.
#include "Utils/FileSystem.h"
#include "Utils/Text.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

namespace {

void RemoveCaches(const std::wstring& tag)
{
    wchar_t data[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data))) return;
    const std::wstring folder = data;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*SetupCache-" + tag).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        Utils::RemoveDirectoryTree(folder + L"\\" + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace

int main(int argc, char** argv)
{
    wchar_t tag[32] = {};
    Utils::FormatWide(tag, 32, L"test-%lu", ::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"MELVANE_PACKAGE_CACHE_TAG", tag);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    RemoveCaches(tag);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
