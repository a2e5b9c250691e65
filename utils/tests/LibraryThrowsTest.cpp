#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The C++ library's failures as a program linked like the shipped ones sees
// them: its texts as Utils::Exception, the text-less ones in their classes.
TEST(LibraryThrows, TextsOfTheLibrarysErrorsComeAsUtilsException)
{
    const std::string expected[] = {
        "Utils::Exception: vector::_M_range_check: __n (which is 3) >= this->size() (which is 2)",
        "Utils::Exception: basic_string::substr: __pos (which is 5) > this->size() (which is 3)",
        "Utils::Exception: vector::reserve",
        "Utils::Exception: stoi",
        "Utils::Exception: stoi",
        std::string("Utils::Exception: ") + std::strerror(EAGAIN),
        "std::bad_array_new_length",
        "std::bad_alloc",
    };
    ChildProcess probe;
    ASSERT_TRUE(probe.Start(L"library_throws_probe.exe", L""));
    for (const std::string& line : expected) EXPECT_EQ(probe.ReadLine(), line);
    EXPECT_EQ(probe.Wait(), 0u);
}

} // namespace
