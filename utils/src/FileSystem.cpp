#include "Utils/FileSystem.h"

#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <vector>

namespace Utils {

namespace {
constexpr size_t kMaxPathLength = 260;

bool EnsureFolder(const std::wstring& folder)
{
    if (DirectoryExists(folder)) return true;
    // ERROR_ALREADY_EXISTS also means a file of that name, which is no folder.
    return ::CreateDirectoryW(folder.c_str(), nullptr) ||
           (::GetLastError() == ERROR_ALREADY_EXISTS && DirectoryExists(folder));
}

// Opens the entry at path itself, never what a link there points to, for
// deleting it (a folder also for listing it). Without delete sharing: while
// it is open nobody can rename or replace it, so the path of a folder held
// open keeps naming that folder.
UniqueHandle OpenEntry(const std::wstring& path, bool folder)
{
    const DWORD access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | (folder ? FILE_LIST_DIRECTORY : 0);
    return UniqueHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
}

struct Listed {
    std::wstring name;
    DWORD attributes;
};

// What the folder open as folder holds, read through that handle.
std::vector<Listed> ListOpenFolder(HANDLE folder)
{
    std::vector<Listed> entries;
    alignas(8) unsigned char buffer[16384];
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(folder, kind, buffer, sizeof(buffer))) {
        kind = FileFullDirectoryInfo;
        for (size_t offset = 0;;) {
            const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + offset);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") entries.push_back({name, info->FileAttributes});
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
    return entries;
}

// Marks the open entry for deletion; it goes when its last handle closes.
bool DeleteOpenEntry(HANDLE entry, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof(basic));
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// Removes a link itself, by its path: for an entry whose open handle still
// shows a folder (a link the file system opened through, or a folder put in
// place of a listed link), where only a link or an empty folder can go.
bool RemoveLinkByPath(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ::RemoveDirectoryW(path.c_str()) != FALSE;
    return ::DeleteFileW(path.c_str()) != FALSE;
}

// Deletes the entry at path, which was listed with listedAttributes. What it
// is comes from the entry opened as itself, not from the path alone: a
// folder swapped for a link after it was listed is removed as a link, never
// entered. An entry listed as a link is never entered either.
bool RemoveEntry(const std::wstring& path, DWORD listedAttributes)
{
    UniqueHandle entry = OpenEntry(path, (listedAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry || !::GetFileInformationByHandle(entry.Get(), &info)) {
        // A link to nothing cannot be opened through.
        return (listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveLinkByPath(path, listedAttributes);
    }
    const DWORD attributes = info.dwFileAttributes;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (folder && (listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        entry.Reset();
        return RemoveLinkByPath(path, attributes);
    }
    if (folder) {
        for (const Listed& child : ListOpenFolder(entry.Get())) RemoveEntry(path + L"\\" + child.name, child.attributes);
    }
    return DeleteOpenEntry(entry.Get(), attributes);
}

} // namespace

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDirectories(const std::wstring& path)
{
    if (path.size() > kMaxPathLength) return false;
    // "\\server\share\" cannot be created, only what lies below it.
    size_t skip = 0;
    if (path.rfind(L"\\\\", 0) == 0) {
        const size_t server = path.find(L'\\', 2);
        const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        skip = share == std::wstring::npos ? path.size() : share + 1;
    }
    for (size_t pos = path.find(L'\\', skip); pos != std::wstring::npos; pos = path.find(L'\\', pos + 1)) {
        if (!EnsureFolder(path.substr(0, pos + 1))) return false;
    }
    if (path.size() > skip && path.back() != L'\\') return EnsureFolder(path);
    return true;
}

bool RemoveDirectoryTree(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return RemoveEntry(path, attributes);
}

std::wstring ModulePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring ModuleFolder()
{
    const std::wstring path = ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace Utils
