/*
 * Holds a whole skin archive in memory and reads its entries by index or by name. Each way of
 * opening first drops the previous archive, then gives the full byte buffer to a 7z or zip reader,
 * which lists the entries. Later reads unpack through that reader. Running out of memory while
 * opening or reading gives false instead of an exception.
 */
#include "SkinUI/SkinArchive.h"

#include "ArchiveReader.h"
#include "FileReading.h"

#include <windows.h>

#include <algorithm>
#include <new>

namespace SkinUI {

namespace {
// Skin archives live in memory whole; anything near the address space is refused.
constexpr std::size_t kMaxArchiveFileSize = 512u * 1024 * 1024;
} // namespace

SkinArchive::SkinArchive() = default;
SkinArchive::~SkinArchive() = default;
SkinArchive::SkinArchive(SkinArchive&&) noexcept = default;
SkinArchive& SkinArchive::operator=(SkinArchive&&) noexcept = default;

bool SkinArchive::OpenBytes(Format format, std::vector<std::uint8_t> bytes)
{
    // Cleared before trying, so a failed open leaves an empty archive, never the previous one.
    entries_.clear();
    reader_.reset();
    std::vector<Entry> entries;
    try {
        // Any format other than SevenZip is opened as zip.
        auto reader = format == Format::SevenZip ? detail::Open7z(std::move(bytes), entries)
                                                 : detail::OpenZip(std::move(bytes), entries);
        if (!reader) return false;
        reader_ = std::move(reader);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Entries are kept only once a reader exists, so entries_ never lists names that nothing can
    // unpack.
    entries_ = std::move(entries);
    return true;
}

bool SkinArchive::Open(Format format, const void* bytes, std::size_t size)
{
    entries_.clear();
    reader_.reset();
    // Null or empty input fails at once, after the old archive has already been dropped.
    if (bytes == nullptr || size == 0) return false;
    std::vector<std::uint8_t> copy;
    try {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        copy.assign(first, first + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return OpenBytes(format, std::move(copy));
}

bool SkinArchive::OpenFile(Format format, const std::wstring& path)
{
    entries_.clear();
    reader_.reset();
    std::vector<std::uint8_t> bytes;
    // Any read status other than Ok fails, including a file larger than the 512 MiB limit.
    if (detail::ReadWholeFile(path, kMaxArchiveFileSize, bytes) != SkinReadStatus::Ok) return false;
    return OpenBytes(format, std::move(bytes));
}

std::optional<std::size_t> SkinArchive::Find(const std::wstring& name) const
{
    std::wstring wanted = name;
    // Only the wanted name is rewritten, so "img\\Bg.png" matches an entry "IMG/bg.png", but an
    // entry stored with backslashes can never match.
    std::replace(wanted.begin(), wanted.end(), L'\\', L'/');
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::wstring& entryName = entries_[i].name;
        // The length check comes before the case-insensitive compare, and the first matching entry
        // wins when names repeat.
        if (entryName.size() == wanted.size() && ::lstrcmpiW(entryName.c_str(), wanted.c_str()) == 0) return i;
    }
    return std::nullopt;
}

bool SkinArchive::Read(std::size_t index, std::vector<std::uint8_t>& bytes) const
{
    // Cleared first, so any failure leaves the output empty.
    bytes.clear();
    if (index >= entries_.size() || !reader_) return false;
    try {
        return reader_->Unpack(entries_[index], bytes);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    }
}

} // namespace SkinUI
