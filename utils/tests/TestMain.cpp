// The main of every test program: runs the tests, then ends the process at
// once with their result. Under Wine a normal exit can stall for good when a
// detached thread (an analytics flush, a runtime helper) is still starting
// while the C runtime runs its exit handlers; the tests have finished and
// printed everything by then, so nothing is lost by skipping that exit.
// The shipped programs' own exit paths are checked by the end-to-end tests,
// which run them as processes of their own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
