#pragma once

#include <objbase.h>

namespace Utils {

// COM for the calling thread, in a single-threaded apartment, for as long as
// the object lives; a thread that has COM already keeps its own.
class ComApartment {
public:
    ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

} // namespace Utils
