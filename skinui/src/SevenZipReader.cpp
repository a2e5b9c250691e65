#include "ArchiveReader.h"

#include "7z.h"
#include "7zAlloc.h"
#include "7zCrc.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace SkinUI::detail {

namespace {

constexpr std::size_t kLookBufferSize = 1 << 16;
constexpr UInt32 kNoBlock = 0xFFFFFFFF;

const ISzAlloc kAlloc = {SzAlloc, SzFree};
const ISzAlloc kAllocTemp = {SzAllocTemp, SzFreeTemp};

// The decoder reads through a seekable stream; this one is a byte range.
struct MemoryStream {
    ISeekInStream vt;
    const Byte* data;
    std::size_t size;
    std::size_t pos;
};

MemoryStream& StreamOf(ISeekInStreamPtr p)
{
    return *const_cast<MemoryStream*>(reinterpret_cast<const MemoryStream*>(p));
}

SRes MemoryRead(ISeekInStreamPtr p, void* buffer, std::size_t* size)
{
    MemoryStream& stream = StreamOf(p);
    const std::size_t count = std::min(*size, stream.size - stream.pos);
    std::memcpy(buffer, stream.data + stream.pos, count);
    stream.pos += count;
    *size = count;
    return SZ_OK;
}

SRes MemorySeek(ISeekInStreamPtr p, Int64* pos, ESzSeek origin)
{
    MemoryStream& stream = StreamOf(p);
    Int64 base = 0;
    if (origin == SZ_SEEK_CUR) base = static_cast<Int64>(stream.pos);
    if (origin == SZ_SEEK_END) base = static_cast<Int64>(stream.size);
    const Int64 target = base + *pos;
    if (target < 0 || target > static_cast<Int64>(stream.size)) return SZ_ERROR_READ;
    stream.pos = static_cast<std::size_t>(target);
    *pos = target;
    return SZ_OK;
}

// One unpacked solid block, kept for the reads of its other entries.
struct UnpackedBlock {
    UnpackedBlock() = default;
    ~UnpackedBlock() { ISzAlloc_Free(&kAlloc, bytes); }
    UnpackedBlock(const UnpackedBlock&) = delete;
    UnpackedBlock& operator=(const UnpackedBlock&) = delete;

    UInt32 index = kNoBlock;
    Byte* bytes = nullptr;
    std::size_t size = 0;
};

// Opening reads the archive's headers only; an entry's solid block is
// unpacked by the first read of any entry in it. A skin keeps the pictures
// a window shows first in a block of their own, so a window's first frame
// does not wait for the pictures it may never show.
class SevenZipReader final : public ArchiveReader {
public:
    explicit SevenZipReader(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), stream_{{MemoryRead, MemorySeek}, bytes_.data(), bytes_.size(), 0},
          lookBuffer_(kLookBufferSize)
    {
        SzArEx_Init(&db_);
        LookToRead2_CreateVTable(&look_, False);
        look_.buf = lookBuffer_.data();
        look_.bufSize = lookBuffer_.size();
        look_.realStream = &stream_.vt;
        LookToRead2_INIT(&look_);
    }
    ~SevenZipReader() override { SzArEx_Free(&db_, &kAlloc); }
    SevenZipReader(const SevenZipReader&) = delete;
    SevenZipReader& operator=(const SevenZipReader&) = delete;

    bool Open(std::vector<SkinArchive::Entry>& entries)
    {
        if (SzArEx_Open(&db_, &look_.vt, &kAlloc, &kAllocTemp) != SZ_OK) return false;
        blocks_ = std::vector<UnpackedBlock>(db_.db.NumFolders);
        std::vector<UInt16> name;
        for (UInt32 i = 0; i < db_.NumFiles; ++i) {
            if (SzArEx_IsDir(&db_, i)) continue;
            SkinArchive::Entry entry;
            entry.index = i;
            name.resize(SzArEx_GetFileNameUtf16(&db_, i, nullptr));
            SzArEx_GetFileNameUtf16(&db_, i, name.data());
            entry.name.assign(name.begin(), std::find(name.begin(), name.end(), UInt16{0}));
            entry.size = SzArEx_GetFileSize(&db_, i);
            entry.block = db_.FileToFolder[i];
            entries.push_back(std::move(entry));
        }
        return true;
    }

    bool Unpack(const SkinArchive::Entry& entry, std::vector<std::uint8_t>& bytes) const override
    {
        bytes.clear();
        if (entry.size == 0) return true;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (entry.block >= blocks_.size()) return false;
        UnpackedBlock& block = blocks_[entry.block];
        std::size_t offset = 0;
        std::size_t unpackedSize = 0;
        if (SzArEx_Extract(&db_, &look_.vt, entry.index, &block.index, &block.bytes, &block.size, &offset,
                           &unpackedSize, &kAlloc, &kAllocTemp) != SZ_OK ||
            unpackedSize != entry.size)
            return false;
        bytes.assign(block.bytes + offset, block.bytes + offset + unpackedSize);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
    MemoryStream stream_;
    std::vector<Byte> lookBuffer_;
    // The decoder reads and moves the stream and fills the block caches.
    mutable CLookToRead2 look_{};
    CSzArEx db_{};
    mutable std::vector<UnpackedBlock> blocks_;
    mutable std::mutex mutex_;
};

} // namespace

std::unique_ptr<ArchiveReader> Open7z(std::vector<std::uint8_t> bytes, std::vector<SkinArchive::Entry>& entries)
{
    static const bool crcTableReady = (CrcGenerateTable(), true);
    (void)crcTableReady;
    auto reader = std::make_unique<SevenZipReader>(std::move(bytes));
    if (!reader->Open(entries)) return nullptr;
    return reader;
}

} // namespace SkinUI::detail
