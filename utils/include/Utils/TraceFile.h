#pragma once

#include "Utils/Trace.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace Utils {

// A log file that receives every trace line while it is the trace sink:
// UTF-8, appended, each line handed to the system in one write as it is
// traced, so that a crash loses nothing written before it. Writes from the
// process's threads take turns: Wine appends by seeking to the end and then
// writing, so two threads appending at once could write over each other.
class TraceFile : public TraceSink {
public:
    TraceFile() = default;
    ~TraceFile() override { Close(); }

    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Opens (creating it if needed) path for appending and becomes the trace
    // sink. false, with the system's error code in Error(), when the file
    // cannot be opened; nothing changes then.
    bool Open(const std::wstring& path);
    // Stops being the sink and closes the file.
    void Close();

    bool IsOpen() const { return file_.Valid(); }
    const std::wstring& Path() const { return path_; }
    DWORD Error() const { return error_; }

    void Write(const wchar_t* line) override;

private:
    SRWLOCK lock_ = SRWLOCK_INIT;  // held while writing or closing
    UniqueHandle file_;
    std::wstring path_;
    DWORD error_ = 0;
};

} // namespace Utils
