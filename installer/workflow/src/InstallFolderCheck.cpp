/*
 * Tidies and validates an install folder typed by the user before anything is written there. Clean
 * trims blanks and quotes, turns slashes into backslashes and collapses repeats. Check then works
 * from cheap text rules down to the disk and returns the first Problem it finds, and Message turns
 * a Problem into the text shown. RootLength and Components split the path into a root and the
 * folder names after it, and the write probe goes into the deepest folder that already exists.
 */
#include "InstallFolderCheck.h"

#include "CDownloadInstaller.h"
#include "Utils/Text.h"

#include <windows.h>

#include <cwctype>
#include <vector>

namespace {

bool IsBlankOrQuote(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'"' || c == 0x3000;
}

// Where the path's own components start: after "X:\" or "\\server\share\";
// 0 when it is neither, that is relative (or a device path).
size_t RootLength(const std::wstring& path)
{
    // Only an ASCII letter counts as a drive; any other character before the colon makes the path
    // relative.
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[0] < 0x80 && path[1] == L':' && path[2] == L'\\') return 3;
    // Device paths starting \\? or \\. give 0. For \\srv\pub\app the server ends at 5 and the
    // share at 9, so the root is 10; for \\srv\pub, with no backslash after the share, the whole
    // path is root.
    if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.') {
        const size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2) return 0;
        const size_t share = path.find(L'\\', server + 1);
        if (share == server + 1) return 0;
        return share == std::wstring::npos ? path.size() : share + 1;
    }
    return 0;
}

std::vector<std::wstring> Components(const std::wstring& path, size_t from)
{
    std::vector<std::wstring> parts;
    size_t start = from;
    // The loop also runs when start equals the size, so a path ending in a backslash, or a bare
    // root, yields one empty last piece that is dropped below; empty pieces from doubled
    // backslashes stay, and Check rejects them.
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

// Device names the system reserves in every folder, whatever extension follows.
bool IsReservedName(const std::wstring& component)
{
    // The name before the first dot, with trailing blanks removed, decides: con.txt and "CON .log"
    // both count, but COM0 does not.
    std::wstring base = component.substr(0, component.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* name : kNames) {
        if (base == name) return true;
    }
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

} // namespace

std::wstring InstallFolderCheck::Clean(const std::wstring& typed)
{
    size_t begin = 0;
    size_t end = typed.size();
    while (begin < end && IsBlankOrQuote(typed[begin])) ++begin;
    while (end > begin && IsBlankOrQuote(typed[end - 1])) --end;
    std::wstring folder;
    for (size_t i = begin; i < end; ++i) {
        const wchar_t c = typed[i] == L'/' ? L'\\' : typed[i];
        // A network path starts with two backslashes; elsewhere one stands for many.
        if (c == L'\\' && !folder.empty() && folder.back() == L'\\' && folder.size() > 1) continue;
        folder += c;
    }
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

bool InstallFolderCheck::IsAbsolute(const std::wstring& folder)
{
    return RootLength(folder) != 0;
}

InstallFolderCheck::Problem InstallFolderCheck::Check(const std::wstring& folder)
{
    if (folder.empty()) return Problem::Empty;
    const size_t root = RootLength(folder);
    if (root == 0) return Problem::Relative;
    // Characters are checked only after the root, so the drive's colon passes.
    for (size_t i = root; i < folder.size(); ++i) {
        const wchar_t c = folder[i];
        if (c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' || c == L'*') {
            return Problem::InvalidCharacters;
        }
    }
    const std::vector<std::wstring> parts = Components(folder, root);
    for (const std::wstring& part : parts) {
        // The system drops trailing dots and blanks, and "." and ".." move
        // elsewhere: the folder made would not be the one named.
        if (part.empty() || part.back() == L'.' || part.back() == L' ') return Problem::InvalidCharacters;
        if (IsReservedName(part)) return Problem::ReservedName;
    }
    // The limit counts the package path built for the folder, not the folder alone.
    if (CDownloadInstaller::PackagePathFor(folder).size() >= MAX_PATH) return Problem::TooLong;

    const std::wstring drive = folder.substr(0, root);
    if (root == 3) {
        if (::GetDriveTypeW(drive.c_str()) == DRIVE_NO_ROOT_DIR) return Problem::NoDrive;
        // An empty card reader or disc drive; the process's error mode keeps
        // the system from asking for a disk.
        if (!::GetVolumeInformationW(drive.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0)) {
            return Problem::NoDrive;
        }
    } else if (::GetFileAttributesW(drive.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return Problem::NoDrive;
    }

    // The deepest folder that exists; a file on the way blocks the folder.
    std::wstring deepest = drive;
    std::wstring path = drive;
    for (const std::wstring& part : parts) {
        // A UNC root without a trailing backslash gets one before the first name; a drive root
        // already has it.
        if (path.back() != L'\\') path += L'\\';
        path += part;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        // The first missing name ends the walk, leaving deepest at the last folder found.
        if (attributes == INVALID_FILE_ATTRIBUTES) break;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Problem::FileInTheWay;
        deepest = path;
    }
    if (deepest.back() != L'\\') deepest += L'\\';
    wchar_t probeName[64];
    // The process id and tick count make a name clash unlikely, and CREATE_NEW refuses an existing
    // file rather than overwriting it; delete-on-close removes the probe at CloseHandle.
    Utils::FormatWide(probeName, 64, L"~melvane-write-check-%lu-%lu.tmp", ::GetCurrentProcessId(), ::GetTickCount());
    const HANDLE probe = ::CreateFileW((deepest + probeName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr);
    if (probe == INVALID_HANDLE_VALUE) return Problem::NotWritable;
    ::CloseHandle(probe);
    return Problem::None;
}

std::wstring InstallFolderCheck::Message(Problem problem)
{
    switch (problem) {
    case Problem::None:
        // No problem gives an empty message.
        return {};
    case Problem::Empty:
        return L"请选择安装位置";
    case Problem::Relative:
        return L"请填写完整的安装路径，例如 C:\\Program Files";
    case Problem::InvalidCharacters:
        return L"无效路径：文件夹名称不能包含 < > : \" | ? * 等字符，也不能以句点或空格结尾";
    case Problem::ReservedName:
        return L"无效路径：路径中含有系统保留的名称（如 CON、NUL、COM1）";
    case Problem::TooLong:
        return L"安装路径过长，请选择较短的路径";
    case Problem::NoDrive:
        return L"所选磁盘不存在或未就绪，请选择其他安装位置";
    case Problem::FileInTheWay:
        return L"安装路径中有同名文件，请选择其他安装位置";
    case Problem::NotWritable:
        return L"无法写入所选文件夹，请选择其他安装位置";
    case Problem::NoAnswer:
        return L"所选文件夹没有响应，请检查网络连接或选择其他安装位置";
    }
    return {};
}
