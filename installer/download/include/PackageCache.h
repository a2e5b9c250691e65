#pragma once

#include <string>

// The per-machine folder that the package is downloaded into, whole or in
// part: under the common application data folder, owned by SYSTEM or the
// Administrators group, and writable by nobody else, so that no unelevated
// process can change what the installer resumes, checks and runs.
//
// A folder of that name that does not meet this (made in advance by another
// account, writable by others, or a link) is never used: it is deleted,
// without following links, and made anew; where that cannot be done, a new
// folder of a random name serves this process and goes with it.
class PackageCache {
public:
    static constexpr int kMaxAgeDays = 7;

    // name: the folder's name in the common application data folder.
    explicit PackageCache(std::wstring name);
    // A folder of a random name is deleted; the named one is kept for the
    // next run.
    ~PackageCache();

    PackageCache(const PackageCache&) = delete;
    PackageCache& operator=(const PackageCache&) = delete;

    // Makes or checks the folder (once) and deletes files in it older than
    // kMaxAgeDays; false, with Folder() "", when no folder could be had.
    bool Open();
    // The folder, without a trailing backslash; "" before Open or after it
    // failed.
    const std::wstring& Folder() const { return folder_; }
    // Deletes everything in the folder.
    void Empty() const;

    // Whether path names a folder (itself, not a link) owned by SYSTEM or the
    // Administrators group whose access list is its own (nothing inherited)
    // and lets nobody else write, delete or change it.
    static bool IsProtected(const std::wstring& path);
    // Makes the folder path (it must not exist) with that access list.
    static bool MakeProtected(const std::wstring& path);

private:
    bool Claim(const std::wstring& path);
    bool MakeOwn(const std::wstring& path);
    void DropStale() const;

    std::wstring name_;
    std::wstring folder_;
    bool opened_ = false;
    bool randomName_ = false;
};
