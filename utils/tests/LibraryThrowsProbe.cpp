// Helper process for the throwing-function tests: linked, as the shipped
// programs are, with utils/src/LibraryThrows.cpp (the test programs
// themselves link the C++ library's streams, whose error classes come with
// the library's own definitions). Prints one line per failure it provokes:
// the class caught and the text.

#include "Utils/Exception.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

template <typename Fail>
void Report(Fail fail)
{
    try {
        fail();
        std::printf("nothing thrown\n");
    } catch (const Utils::Exception& error) {
        std::printf("Utils::Exception: %s\n", error.what());
    } catch (const std::bad_array_new_length&) {
        std::printf("std::bad_array_new_length\n");
    } catch (const std::bad_alloc&) {
        std::printf("std::bad_alloc\n");
    } catch (const std::exception& error) {
        std::printf("another exception: %s\n", error.what());
    }
}

} // namespace

int main()
{
    const std::vector<int> two(2);
    const std::string abc = "abc";
    std::allocator<int> allocator;
    const std::size_t tooMany = static_cast<std::size_t>(-1) / sizeof(int) + 1;
    Report([&] { (void)two.at(3); });
    Report([&] { (void)abc.substr(5); });
    Report([&] { std::vector<int>().reserve(two.max_size() + 1); });
    Report([] { (void)std::stoi("x"); });
    Report([] { (void)std::stoi("99999999999"); });
    Report([] { std::__throw_system_error(EAGAIN); });
    Report([&] { (void)allocator.allocate(tooMany); });
    Report([&] { (void)allocator.allocate(tooMany - 1); });
    return 0;
}
