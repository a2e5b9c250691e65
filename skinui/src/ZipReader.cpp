/*
 * Reads a zip archive that is held fully in memory. Open finds the end-of-central-directory
 * record, walks the central directory and lists each file entry, remembering where its record
 * lies. Unpack later goes from that record to the local header and the data, copies or inflates
 * the data, and checks its CRC-32. Only stored or deflated entries without the encryption flag
 * unpack, and OpenZip returns null when the directory cannot be read.
 */
#include "ArchiveReader.h"

#include <windows.h>

#include <zlib.h>

#include <climits>
#include <cstring>

namespace SkinUI::detail {

namespace {

constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

// Zip fields are little-endian, and the bytes are combined explicitly, so neither alignment nor
// host byte order matters.
std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::wstring DecodeName(const std::uint8_t* name, std::size_t length, bool utf8)
{
    // Names without the UTF-8 flag are decoded as code page 437, the zip format's default for
    // names.
    const UINT codePage = utf8 ? CP_UTF8 : 437;
    const auto source = reinterpret_cast<const char*>(name);
    // The first call measures and the second converts; a name that cannot be converted comes back
    // empty, and Open then skips it.
    const int units = ::MultiByteToWideChar(codePage, 0, source, static_cast<int>(length), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) ::MultiByteToWideChar(codePage, 0, source, static_cast<int>(length), text.data(), units);
    return text;
}

bool Inflate(const std::uint8_t* packed, std::size_t packedSize, std::vector<std::uint8_t>& out)
{
    z_stream stream{};
    // Negative window bits select raw deflate with no zlib header, which is the form zip entries
    // store.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = static_cast<uInt>(packedSize);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // A single call with Z_FINISH into a buffer already sized to the recorded unpacked size;
    // success needs the stream to end and fill exactly that size. Z_BUF_ERROR is also accepted for
    // an empty output buffer.
    const int result = inflate(&stream, Z_FINISH);
    const bool ok = (result == Z_STREAM_END || (result == Z_BUF_ERROR && out.empty())) &&
                    stream.total_out == out.size();
    inflateEnd(&stream);
    return ok;
}

// Unpacks one entry given its central directory record.
bool UnpackRecord(const std::uint8_t* data, std::size_t size, const std::uint8_t* record, std::vector<std::uint8_t>& out)
{
    // Fields at fixed offsets in the central directory record: flags, method, CRC, packed size,
    // unpacked size, and the local header's offset.
    const std::uint16_t flags = Le16(record + 8);
    const std::uint16_t method = Le16(record + 10);
    const std::uint32_t crc = Le32(record + 16);
    const std::uint32_t packedSize = Le32(record + 20);
    const std::uint32_t unpackedSize = Le32(record + 24);
    const std::uint32_t headerOffset = Le32(record + 42);
    // Each bound subtracts from size instead of adding to the offset, so the sum is never formed
    // before it is known to fit.
    if ((flags & kFlagEncrypted) != 0 || headerOffset > size || size - headerOffset < kLocalHeaderSize) return false;
    const std::uint8_t* header = data + headerOffset;
    if (Le32(header) != kLocalHeaderSignature) return false;
    // The data follows the local header's own name and extra field, whose lengths are read from
    // that header, not from the central record.
    const std::size_t dataOffset = headerOffset + kLocalHeaderSize + Le16(header + 26) + Le16(header + 28);
    if (dataOffset > size || size - dataOffset < packedSize) return false;
    const std::uint8_t* packed = data + dataOffset;

    // Sized to the recorded unpacked size first; stored data must match it exactly, and Inflate
    // fails on any other output length.
    out.resize(unpackedSize);
    if (method == kMethodStored) {
        if (packedSize != unpackedSize) return false;
        if (unpackedSize != 0) std::memcpy(out.data(), packed, unpackedSize);
    } else if (method != kMethodDeflated || !Inflate(packed, packedSize, out)) {
        return false;
    }
    return crc32(0, out.data(), static_cast<uInt>(out.size())) == crc;
}

// A zip archive's entries each unpack on their own, from their central
// directory record.
class ZipReader final : public ArchiveReader {
public:
    explicit ZipReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool Open(std::vector<SkinArchive::Entry>& entries)
    {
        const std::uint8_t* data = bytes_.data();
        const std::size_t size = bytes_.size();
        // Refuses files too short to hold an end record and files over UINT_MAX bytes.
        if (size < kEndOfDirectorySize || size > UINT_MAX) return false;

        // The end record sits at the very end unless an archive comment follows it.
        std::size_t end = size - kEndOfDirectorySize;
        // A trailing comment is at most 0xFFFF bytes, so the search backs up at most that far: a
        // 100-byte file starts at 78 and stops at 0.
        const std::size_t lowest = end > 0xFFFF ? end - 0xFFFF : 0;
        while (Le32(data + end) != kEndOfDirectorySignature) {
            if (end == lowest) return false;
            --end;
        }
        const std::uint16_t count = Le16(data + end + 10);
        const std::uint32_t directorySize = Le32(data + end + 12);
        const std::uint32_t directoryOffset = Le32(data + end + 16);
        // The central directory must lie wholly before the end record.
        if (directoryOffset > end || end - directoryOffset < directorySize) return false;

        const std::uint8_t* record = data + directoryOffset;
        const std::uint8_t* const directoryEnd = record + directorySize;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each record must fit in the directory and carry its signature before any of its
            // fields are read.
            if (directoryEnd - record < static_cast<std::ptrdiff_t>(kDirectoryEntrySize) ||
                Le32(record) != kDirectoryEntrySignature)
                return false;
            const std::size_t nameLength = Le16(record + 28);
            // The fixed part plus the name, extra field and comment lengths.
            const std::size_t recordSize = kDirectoryEntrySize + nameLength + Le16(record + 30) + Le16(record + 32);
            if (directoryEnd - record < static_cast<std::ptrdiff_t>(recordSize)) return false;
            const bool utf8 = (Le16(record + 8) & kFlagUtf8Name) != 0;
            std::wstring name = DecodeName(record + kDirectoryEntrySize, nameLength, utf8);
            // Names ending in '/' are directories and are not listed. index and block keep the
            // record's position i, so the listed indexes have gaps where records were skipped.
            if (!name.empty() && name.back() != L'/') {
                SkinArchive::Entry entry;
                entry.index = i;
                entry.name = std::move(name);
                entry.size = Le32(record + 24);
                entry.block = i;
                entries.push_back(std::move(entry));
                // records_ grows to cover index i, and the slots of skipped records are never
                // looked up through a listed entry.
                records_.resize(i + 1);
                records_[i] = static_cast<std::size_t>(record - data);
            }
            record += recordSize;
        }
        return true;
    }

    bool Unpack(const SkinArchive::Entry& entry, std::vector<std::uint8_t>& bytes) const override
    {
        bytes.clear();
        // An index past records_ fails, and bytes is left empty on every failure.
        if (entry.index >= records_.size()) return false;
        const bool unpacked = UnpackRecord(bytes_.data(), bytes_.size(), bytes_.data() + records_[entry.index], bytes);
        if (!unpacked) bytes.clear();
        return unpacked;
    }

private:
    std::vector<std::uint8_t> bytes_;
    // Where each listed entry's central directory record starts, by entry index.
    std::vector<std::size_t> records_;
};

} // namespace

std::unique_ptr<ArchiveReader> OpenZip(std::vector<std::uint8_t> bytes, std::vector<SkinArchive::Entry>& entries)
{
    auto reader = std::make_unique<ZipReader>(std::move(bytes));
    if (!reader->Open(entries)) return nullptr;
    return reader;
}

} // namespace SkinUI::detail
