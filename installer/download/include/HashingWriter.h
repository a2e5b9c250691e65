#pragma once

#include "Utils/Digest.h"
#include "Utils/Thread.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Appends a stream of bytes to an open file and computes the MD5 of the
// whole file on a thread of its own, so that the thread receiving the bytes
// only copies and writes them. The bytes are collected into chunks; each
// full chunk is written and queued for the hashing thread. The chunks form a
// bounded ring: when the hasher falls behind, the writer waits for a chunk to
// come free instead of memory growing. The hasher first reads back the bytes
// the file already held (kept from an earlier attempt).
//
// Append and Flush are called by one thread, which also destroys the writer;
// destruction stops the hashing thread, finished or not, and waits for it.
class HashingWriter {
public:
    // libcurl hands over at most 16 KiB at a time; Wine spends less per
    // byte on writes of 64 KiB than on smaller ones, and more again on
    // larger ones.
    static constexpr size_t kChunkBytes = 64 * 1024;
    // Half a mebibyte: a few milliseconds of a fast transfer for the hasher
    // to be scheduled in, and little added to the working set.
    static constexpr size_t kChunks = 8;

    // file is open for writing at its end, where keptBytes of the file at
    // path stand before it.
    HashingWriter(HANDLE file, const std::wstring& path, int64_t keptBytes);
    ~HashingWriter();

    HashingWriter(const HashingWriter&) = delete;
    HashingWriter& operator=(const HashingWriter&) = delete;

    // false once a write failed; nothing is written after that.
    bool Append(const char* data, size_t size);
    // Writes the chunk being collected; false when that or an earlier write
    // failed.
    bool Flush();
    // After Flush: waits for the hasher to take in every chunk and returns
    // the file's MD5 as 32 lower-case hexadecimal digits; "" when the digest
    // does not stand for the file, which must then be read instead.
    std::string Finish();

private:
    void Hash();
    unsigned char* ChunkAt(size_t index) const { return ring_.get() + index * kChunkBytes; }
    // Writes the chunk being collected and queues it for the hasher.
    void WriteChunk();

    HANDLE file_;
    std::wstring path_;
    int64_t keptBytes_;
    int64_t bytes_;   // kept and written: what the file should hold
    bool failed_ = false;
    std::unique_ptr<unsigned char[]> ring_;
    size_t sizes_[kChunks] = {};
    size_t filled_ = 0;  // bytes collected in the writer's chunk
    bool started_ = false;  // the hashing thread runs

    // Shared with the hashing thread, under lock_. The queued chunks are the
    // ones just before the writer's; it may collect into its own only while
    // fewer than all chunks are queued. The system's own lock and condition
    // variable: under Wine they wait within the process, while the C++
    // library's (over the posix thread library) make a server round trip of
    // every wake-up.
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    size_t writing_ = 0;  // the chunk the writer collects into
    size_t queued_ = 0;   // written chunks the hasher has still to take in
    bool hasherWaits_ = false;
    bool writerWaits_ = false;
    bool closing_ = false;   // no more chunks: take in what is queued and end
    bool stopping_ = false;  // end at once
    bool follows_ = false;   // the kept bytes were read back
    Utils::Md5 md5_;
    Utils::Thread thread_;
};
