/*
 * Opens the package once and holds it, sharing it only for reading, so that it cannot be written
 * while held; the MD5 and signature checks both read that same handle. The file's final path and
 * its volume and index identity are kept, and IsImageOf later compares a started process's image
 * with them. Any verdict but Accepted releases the handle.
 */
#include "PackageGate.h"

#include "PackageDigest.h"
#include "PackageSignature.h"
#include "Utils/Digest.h"
#include "Utils/Trace.h"

namespace {

// The DOS form of a final path: "\\?\C:\..." -> "C:\...", "\\?\UNC\s\..." ->
// "\\s\...", so that the child sees the path a program usually gets.
std::wstring PlainPath(std::wstring path)
{
    // "\\?\UNC\" is 8 characters: "\\?\UNC\srv\share\f" becomes "\\srv\share\f".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    // The prefix is dropped only when what remains is shorter than MAX_PATH; longer paths keep it.
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() < MAX_PATH + 4) return path.substr(4);
    return path;
}

// Volume serial plus file index names one file whatever path leads to it.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

} // namespace

PackageGate::PackageGate(const std::wstring& path, const Expectation& expectation)
{
    verdict_ = Check(path, expectation);
    if (verdict_ != Verdict::Accepted) file_.Reset();
}

PackageGate::Verdict PackageGate::Check(const std::wstring& path, const Expectation& expectation)
{
    // Read sharing still lets the system open the file to run it.
    file_.Reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    // identity_ is taken from the held handle, the file that IsImageOf compares against later.
    if (!file_ || !::GetFileInformationByHandle(file_.Get(), &identity_)) {
        TRACE(L"the package cannot be held: %lu\r\n", ::GetLastError());
        return Verdict::Unreadable;
    }
    wchar_t finalPath[MAX_PATH * 2] = {};
    const DWORD length = ::GetFinalPathNameByHandleW(file_.Get(), finalPath, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    // A length at or above the buffer means the path did not fit, which counts as unreadable.
    if (length == 0 || length >= MAX_PATH * 2) return Verdict::Unreadable;
    imagePath_ = PlainPath(finalPath);

    if (!expectation.md5.empty()) {
        Utils::Md5 md5;
        if (!Utils::HashOpenFile(file_.Get(), -1, md5)) return Verdict::Unreadable;
        if (!SameDigest(md5.HexDigest(), expectation.md5)) {
            TRACE(L"the package about to run is not the one its digest names\r\n");
            return Verdict::DigestMismatch;
        }
    }
    const PackageSignature signature(path, file_.Get());
    // A digest of the configuration file beside the installer is no word of
    // the publisher's: only the publisher's signature makes that file good.
    const bool needsSigner = !expectation.publisher.empty() || expectation.md5Configured;
    // IsFrom refuses an empty publisher, so a configured digest with no publisher always ends in
    // SignatureRejected.
    const bool accepted = !needsSigner || signature.IsFrom(expectation.publisher);
    TRACE(L"package to run: signature %ls, signer \"%ls\", publisher \"%ls\"%ls: %ls\r\n", signature.StateName(),
          signature.Signer().c_str(), expectation.publisher.c_str(),
          expectation.md5Configured ? L", configured digest" : L"", accepted ? L"accepted" : L"rejected");
    return accepted ? Verdict::Accepted : Verdict::SignatureRejected;
}

// The running image is opened only for its attributes and with full sharing, so opening it works
// while it is mapped and in use.
bool PackageGate::IsImageOf(HANDLE process) const
{
    if (!file_) return false;
    wchar_t image[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (!::QueryFullProcessImageNameW(process, 0, image, &size)) return false;
    Utils::UniqueHandle running(::CreateFileW(image, FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return running && ::GetFileInformationByHandle(running.Get(), &info) && SameFile(info, identity_);
}
