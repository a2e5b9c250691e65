#include "Utils/TraceFile.h"

#include "Utils/ExclusiveLock.h"
#include "Utils/Text.h"

#include <cwchar>

namespace Utils {

bool TraceFile::Open(const std::wstring& path)
{
    // FILE_APPEND_DATA alone: every write lands at the end, also when another
    // run appends to the same file at the same time.
    UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error_ = ::GetLastError();
        return false;
    }
    Close();
    {
        const ExclusiveLock lock(lock_);
        file_ = std::move(file);
    }
    path_ = path;
    error_ = 0;
    SetTraceSink(this);
    return true;
}

void TraceFile::Close()
{
    if (!file_) return;
    RemoveTraceSink(this);
    // A thread that took this sink just before may still be writing.
    const ExclusiveLock lock(lock_);
    file_.Reset();
}

void TraceFile::Write(const wchar_t* line)
{
    // Lines end in "\r\n" by convention, some in "\n" alone; in the file
    // each ends in exactly one "\r\n".
    size_t length = std::wcslen(line);
    while (length > 0 && (line[length - 1] == L'\n' || line[length - 1] == L'\r')) --length;
    std::string bytes = ToNarrow(std::wstring(line, length), kUtf8CodePage);
    bytes += "\r\n";
    DWORD written = 0;
    const ExclusiveLock lock(lock_);
    if (file_) ::WriteFile(file_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace Utils
