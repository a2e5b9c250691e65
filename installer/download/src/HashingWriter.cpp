#include "HashingWriter.h"

#include "Utils/ExclusiveLock.h"

#include <algorithm>
#include <cstring>

namespace {
using Utils::ExclusiveLock;

// The hasher is woken once half the ring is queued rather than for every
// chunk: each wake-up is a system call.
constexpr size_t kWakeChunks = HashingWriter::kChunks / 2;
} // namespace

HashingWriter::HashingWriter(HANDLE file, const std::wstring& path, int64_t keptBytes)
    : file_(file),
      path_(path),
      keptBytes_(keptBytes),
      bytes_(keptBytes),
      // Left uninitialised: pages are touched only as chunks are used.
      ring_(new unsigned char[kChunks * kChunkBytes]),
      thread_(nullptr, L"HashingWriter", [this](void*) { Hash(); })
{
    // Without a thread the chunks are written only.
    started_ = thread_.Resume();
}

HashingWriter::~HashingWriter()
{
    {
        ExclusiveLock lock(lock_);
        stopping_ = true;
    }
    ::WakeAllConditionVariable(&changed_);
    // thread_, the last member, is joined first.
}

bool HashingWriter::Append(const char* data, size_t size)
{
    while (size > 0 && !failed_) {
        const size_t take = std::min(size, kChunkBytes - filled_);
        std::memcpy(ChunkAt(writing_) + filled_, data, take);
        filled_ += take;
        data += take;
        size -= take;
        if (filled_ == kChunkBytes) WriteChunk();
    }
    return !failed_;
}

bool HashingWriter::Flush()
{
    if (filled_ > 0 && !failed_) WriteChunk();
    return !failed_;
}

void HashingWriter::WriteChunk()
{
    DWORD written = 0;
    if (!::WriteFile(file_, ChunkAt(writing_), static_cast<DWORD>(filled_), &written, nullptr) ||
        written != filled_) {
        failed_ = true;
        return;
    }
    bytes_ += static_cast<int64_t>(filled_);
    if (started_) {
        ExclusiveLock lock(lock_);
        sizes_[writing_] = filled_;
        writing_ = (writing_ + 1) % kChunks;
        ++queued_;
        if (hasherWaits_ && queued_ >= kWakeChunks) ::WakeAllConditionVariable(&changed_);
        if (queued_ == kChunks) {
            // The next chunk is the oldest queued one.
            writerWaits_ = true;
            while (queued_ == kChunks) ::SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
            writerWaits_ = false;
        }
    }
    filled_ = 0;
}

void HashingWriter::Hash()
{
    bool kept = keptBytes_ == 0;
    if (!kept) {
        try {
            kept = Utils::HashFile(path_, keptBytes_, md5_);
        } catch (...) {
            kept = false;
        }
    }
    ExclusiveLock lock(lock_);
    follows_ = kept;
    while (!stopping_) {
        hasherWaits_ = true;
        while (!stopping_ && !closing_ && queued_ < kWakeChunks) {
            ::SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        }
        hasherWaits_ = false;
        while (queued_ > 0 && !stopping_) {
            const size_t oldest = (writing_ + kChunks - queued_) % kChunks;
            ::ReleaseSRWLockExclusive(&lock_);
            // Without the kept bytes the digest is of no use; the chunks
            // are only passed back.
            if (kept) md5_.Update(ChunkAt(oldest), sizes_[oldest]);
            ::AcquireSRWLockExclusive(&lock_);
            --queued_;
            if (writerWaits_) ::WakeAllConditionVariable(&changed_);
        }
        if (closing_) return;
    }
}

std::string HashingWriter::Finish()
{
    {
        ExclusiveLock lock(lock_);
        closing_ = true;
    }
    ::WakeAllConditionVariable(&changed_);
    if (!started_) return {};
    thread_.Join();
    // The digest stands for the file only when it took in every byte of it.
    // A write that failed half way may have put bytes on disk that were
    // never hashed, kept bytes that could not be read back were not hashed
    // either, and a file changed from outside holds bytes the writer never
    // saw; the caller then reads the file instead.
    LARGE_INTEGER size{};
    if (failed_ || !follows_ || !::GetFileSizeEx(file_, &size) || size.QuadPart != bytes_) return {};
    return md5_.HexDigest();
}
