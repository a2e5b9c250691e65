#pragma once

#include <cstdint>
#include <string>

namespace Utils {

// The free and total space of one volume, all 0 until a check succeeds.
class HardDiskManager {
public:
    virtual ~HardDiskManager() = default;

    // directory names any folder of the volume, such as "C:". On failure
    // one trace line gives the system's error code and the fields keep
    // their values.
    bool CheckFreeSpace(const std::wstring& directory);

    std::uint64_t freeBytesAvailable = 0;  // what the calling user may use
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFreeBytes = 0;
};

} // namespace Utils
