/*
 * Asks Windows for the space figures of the volume holding the given directory and stores them in
 * the manager's three byte counts, tracing the error code and returning false if the query fails.
 */
#include "Utils/HardDiskManager.h"

#include "Utils/Trace.h"

#include <windows.h>

namespace Utils {

bool HardDiskManager::CheckFreeSpace(const std::wstring& directory)
{
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    // On failure the three fields keep whatever they held before.
    if (!::GetDiskFreeSpaceExW(directory.c_str(), &available, &total, &free)) {
        const DWORD error = ::GetLastError();
        TRACE(L"HardDiskManager::CheckFreeSpace FAIL code=%ld\r\n", static_cast<long>(error));
        return false;
    }
    freeBytesAvailable = available.QuadPart;
    totalBytes = total.QuadPart;
    totalFreeBytes = free.QuadPart;
    return true;
}

} // namespace Utils
