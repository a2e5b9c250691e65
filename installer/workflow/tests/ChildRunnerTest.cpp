#include "ChildRunner.h"
#include "TempFolder.h"
#include "Utils/FileSystem.h"
#include "Utils/Pipe.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Another runner's pipe at the moment its child is being started: both ends
// still inheritable in this process. A child started by a runner right then
// must not receive it, or the other runner would see the end of its child's
// output only when this child ends too.
TEST(ChildRunner, AChildStartedMeanwhileDoesNotHoldAnotherChildsPipe)
{
    Utils::Pipe otherChildOutput;

    TempFolder folder(L"Melvane");
    ChildRunner runner;
    // The sample package's slow mode reports its state only after about
    // three seconds, so it still runs while the other child's pipe is checked.
    ASSERT_TRUE(runner.Start(L"\"" + Utils::ModuleFolder() +
                             L"\\sample-package.exe\" /S -console=show -version=1.0.0 -adminact=false "
                             L"-authorizationact=false -dsc=false -ssc=false -sample=slow -instdir=\"" +
                             folder.Path() + L"\""));

    // The other child exits: its end of the pipe closes.
    otherChildOutput.CloseWriteEnd();
    DWORD available = 0;
    EXPECT_FALSE(::PeekNamedPipe(otherChildOutput.ReadEnd(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));

    std::vector<std::string> lines;
    while (runner.ReadLines(lines)) {
    }
    runner.Finish();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("State=Success", 0), 0u);
}

} // namespace
