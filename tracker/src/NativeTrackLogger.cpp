/*
 * Reads and truncates a tracking log file through one handle opened at construction. OPEN_ALWAYS
 * creates the file when it is missing. The share flags let other handles read, write or delete it
 * meanwhile. Both methods lock lock_ and move the file pointer to the start before touching the
 * file, so they do not interleave on that pointer.
 */
#include "tracker/NativeTrackLogger.h"

#include "tracker/TextEncoding.h"

namespace tavik::tracking {

NativeTrackLogger::NativeTrackLogger(const std::string& path)
    : path_(path),
      file_(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

std::vector<std::string> NativeTrackLogger::ReadEntries()
{
    std::lock_guard<std::mutex> lock(lock_);
    std::string text;
    // When the handle is unusable or the seek fails, text stays empty and no entries come back.
    if (file_ && ::SetFilePointer(file_.Get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(file_.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) text.append(buffer, read);
    }
    std::vector<std::string> entries;
    // Splits on line feeds, drops one trailing carriage return and skips empty lines, and keeps a
    // last line that has no line feed: "a\r\n\r\nb" gives "a" and "b".
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        size_t length = end - begin;
        if (length > 0 && text[end - 1] == '\r') --length;
        if (length > 0) entries.push_back(text.substr(begin, length));
        begin = end + 1;
    }
    return entries;
}

void NativeTrackLogger::Clear()
{
    std::lock_guard<std::mutex> lock(lock_);
    // SetEndOfFile at offset 0 truncates the file to zero length.
    if (file_ && ::SetFilePointer(file_.Get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        ::SetEndOfFile(file_.Get());
    }
}

} // namespace tavik::tracking
