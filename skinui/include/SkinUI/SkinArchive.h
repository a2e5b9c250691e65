#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SkinUI {

namespace detail {
class ArchiveReader;
}

// A skin archive held in memory. Opening lists its file entries; an entry
// is unpacked when read. In a 7z archive the first read of an entry unpacks
// its whole solid block, which then serves the block's other entries.
class SkinArchive {
public:
    enum class Format { SevenZip, Zip };

    struct Entry {
        std::uint32_t index = 0;  // position in the archive
        std::wstring name;        // as stored, "/" between folders
        std::uint64_t size = 0;   // unpacked size
        std::uint32_t block = 0;  // entries of one block are unpacked together
    };

    SkinArchive();
    ~SkinArchive();
    SkinArchive(SkinArchive&&) noexcept;
    SkinArchive& operator=(SkinArchive&&) noexcept;

    // false when the bytes are not an archive of that format. The bytes are
    // copied: the caller may free them.
    bool Open(Format format, const void* bytes, std::size_t size);
    bool OpenFile(Format format, const std::wstring& path);

    // The first entry of that name in archive order; "\" and "/" are alike
    // and letter case is ignored.
    std::optional<std::size_t> Find(const std::wstring& name) const;
    const Entry& GetEntry(std::size_t index) const { return entries_[index]; }
    std::size_t GetEntryCount() const { return entries_.size(); }
    // The entry's bytes; false (and no bytes) when it cannot be unpacked.
    bool Read(std::size_t index, std::vector<std::uint8_t>& bytes) const;

private:
    bool OpenBytes(Format format, std::vector<std::uint8_t> bytes);

    std::vector<Entry> entries_;
    std::unique_ptr<detail::ArchiveReader> reader_;
};

} // namespace SkinUI
