#pragma once

#include "SkinUI/SkinArchive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace SkinUI::detail {

// Unpacks the entries of one archive held in memory, listed when it was
// opened (Open7z, OpenZip).
class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    // false when the entry cannot be unpacked. Safe to call from any thread.
    virtual bool Unpack(const SkinArchive::Entry& entry, std::vector<std::uint8_t>& bytes) const = 0;
};

// Each takes the archive's bytes and lists its file entries (folders are
// left out); nullptr when the bytes are not an archive of that format.
std::unique_ptr<ArchiveReader> Open7z(std::vector<std::uint8_t> bytes, std::vector<SkinArchive::Entry>& entries);
std::unique_ptr<ArchiveReader> OpenZip(std::vector<std::uint8_t> bytes, std::vector<SkinArchive::Entry>& entries);

} // namespace SkinUI::detail
