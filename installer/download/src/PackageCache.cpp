/*
 * Provides a cache folder under the common application data folder. An existing folder is used
 * only when SYSTEM or Administrators owns it, its access list is protected and it grants write
 * rights to no one else; anything else at that path is removed and made anew with kAccess. If that
 * fails, a folder with a GUID suffix is made and removed again when the object is destroyed.
 * g_made, shared by all instances under a mutex, lists the folders this process made, which are
 * accepted without checks. Open runs once, then deletes files older than kMaxAgeDays.
 */
#include "PackageCache.h"

#include "Utils/FileSystem.h"
#include "Utils/SystemInfo.h"
#include "Utils/Trace.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// SYSTEM and the Administrators group own the folder and everything in it;
// nothing comes from the parent, whose access lets users make folders.
constexpr const wchar_t* kAccess = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Rights that let their holder change what the folder holds or who may.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                               FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                               MAXIMUM_ALLOWED;

// Owns a security descriptor the system allocates and frees it with LocalFree; Put hands its
// address to calls that fill it.
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() { ::LocalFree(memory_); }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    PSECURITY_DESCRIPTOR* Put() { return &memory_; }
    PSECURITY_DESCRIPTOR Get() const { return memory_; }

private:
    PSECURITY_DESCRIPTOR memory_ = nullptr;
};

// Folders this process made with the access list.
std::mutex g_madeMutex;
// Paths stay listed for the life of the process; Claim accepts them at once.
std::vector<std::wstring> g_made;

// A null SID counts as neither.
bool IsAdministration(PSID sid)
{
    return sid && (::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

// Empty when the system cannot name the folder; Open then fails.
std::wstring CommonDataFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return folder;
}

} // namespace

PackageCache::PackageCache(std::wstring name) : name_(std::move(name)) {}

// Only the folder with the random name is removed; the shared named folder stays for later runs.
PackageCache::~PackageCache()
{
    if (randomName_) Utils::RemoveDirectoryTree(folder_);
}

bool PackageCache::IsProtected(const std::wstring& path)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target, so a junction shows
    // as a reparse point and is refused below.
    Utils::UniqueHandle folder(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder || !::GetFileInformationByHandle(folder.Get(), &info)) return false;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return false;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    LocalMemory descriptor;
    if (::GetSecurityInfo(folder.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &owner, nullptr, &dacl, nullptr, descriptor.Put()) != ERROR_SUCCESS) {
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // No access list at all lets everyone in.
    if (!IsAdministration(owner) || !dacl ||
        !::GetSecurityDescriptorControl(descriptor.Get(), &control, &revision) || !(control & SE_DACL_PROTECTED)) {
        return false;
    }
    // Denying entries only take rights away and are skipped; each allowing entry with any write
    // right must name SYSTEM or Administrators.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        // Kinds of entry a folder of ours never has are not judged: refused.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kWriteRights) && !IsAdministration(&allowed->SidStart)) return false;
    }
    return true;
}

// Fails when anything already exists at path, so success always means a new folder with this
// access list.
bool PackageCache::MakeProtected(const std::wstring& path)
{
    LocalMemory descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccess, SDDL_REVISION_1, descriptor.Put(),
                                                                nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.Get(), FALSE};
    return ::CreateDirectoryW(path.c_str(), &attributes) != FALSE;
}

// Order: made by this process, then already protected, then removed and made anew; the first two
// need no change on disk.
bool PackageCache::Claim(const std::wstring& path)
{
    {
        const std::lock_guard<std::mutex> lock(g_madeMutex);
        if (std::find(g_made.begin(), g_made.end(), path) != g_made.end()) return true;
    }
    if (IsProtected(path)) return true;
    if (Utils::DirectoryExists(path) || Utils::FileExists(path)) {
        TRACE(L"the package cache %ls is not protected: it is made anew\r\n", path.c_str());
        // A path that is not a removable folder is tried once more as a file.
        if (!Utils::RemoveDirectoryTree(path)) ::DeleteFileW(path.c_str());
    }
    return MakeOwn(path);
}

bool PackageCache::MakeOwn(const std::wstring& path)
{
    // Made here, the folder has the access list from its first moment (the
    // system applies it as it makes the folder, and the call fails for a
    // folder that exists already): it needs no reading back, and stays this
    // process's own for its life.
    if (!MakeProtected(path)) return false;
    const std::lock_guard<std::mutex> lock(g_madeMutex);
    g_made.push_back(path);
    return true;
}

// opened_ is set before any work, so a failed Open is not retried and later calls just report
// whether folder_ was set.
bool PackageCache::Open()
{
    if (opened_) return !folder_.empty();
    opened_ = true;
    const std::wstring parent = CommonDataFolder();
    if (parent.empty()) return false;
    std::wstring path = parent + L"\\" + name_;
    if (!Claim(path)) {
        // A name nobody can have made in advance, for this process alone.
        path = parent + L"\\" + name_ + L"-" + Utils::NewGuidString();
        if (!MakeOwn(path)) {
            TRACE(L"no protected package cache could be made: %lu\r\n", ::GetLastError());
            return false;
        }
        randomName_ = true;
    }
    folder_ = path;
    TRACE(L"package cache: %ls\r\n", folder_.c_str());
    // Runs once per Open, after folder_ is set, on the folder actually in use.
    DropStale();
    return true;
}

// FILETIME counts 100-nanosecond ticks, so one day is 24*3600*10,000,000 = 864,000,000,000 ticks;
// files last written before now minus kMaxAgeDays days are deleted. Subfolders are left.
void PackageCache::DropStale() const
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    const ULONGLONG limit = (ULARGE_INTEGER{{now.dwLowDateTime, now.dwHighDateTime}}).QuadPart -
                            static_cast<ULONGLONG>(kMaxAgeDays) * 24 * 3600 * 10000000ULL;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const ULONGLONG written =
            (ULARGE_INTEGER{{found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime}}).QuadPart;
        if (written < limit) {
            TRACE(L"stale package data deleted: %ls\r\n", found.cFileName);
            ::DeleteFileW((folder_ + L"\\" + found.cFileName).c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// Removes every file and subfolder but keeps the folder itself and its access list.
void PackageCache::Empty() const
{
    if (folder_.empty()) return;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder_ + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Utils::RemoveDirectoryTree(path);
        } else {
            ::DeleteFileW(path.c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}
