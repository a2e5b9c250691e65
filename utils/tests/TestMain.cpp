// The main of every test program: runs the tests, then ends the process at
// once with their result. Under Wine a normal exit can stall for good after
// the last test passed: the C runtime's exit flushes every open stream and
// runs the exit handlers while detached threads (an analytics flush, a
// runtime helper) may still hold or wait for their locks. The test framework
// has flushed its own output by then (standard error is unbuffered), so
// nothing is lost by ending without that exit or a flush of all streams.
// The shipped programs' own exit paths are checked by the end-to-end tests,
// which run them as processes of their own.
#include <gtest/gtest.h>

#include <windows.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
