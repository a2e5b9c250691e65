#pragma once

#include <string>

// A libcurl downloader's working data kept in the package cache folder, so
// that the next attempt, the owner's next Start or a later process continues
// where the data ends. It is kept under the package's digest, the url-md5 of
// its effective address in lower case:
//   <folder>\<md5>.part0      the package's first bytes: the single stream's
//                             working file and the first range's part file
//   <folder>\<md5>.part1      the second range's part file
//   <folder>\<md5>.validator  the server's validator (strong ETag, else
//                             Last-Modified) of the copy the data came from
// The folder holds one package's data: taking a digest on deletes the data of
// any other. Nothing else in the folder is touched.
class ResumeData {
public:
    explicit ResumeData(std::wstring folder) : folder_(std::move(folder)) {}

    // After a lookup of the package: keeps the data from now on when a folder
    // is set and realUrl carries a digest (returns whether it does). The
    // digest's data is then deleted when the server's validator is not the
    // one it was fetched under, which is stored anew.
    bool Adopt(const std::string& realUrl, const std::string& validator);
    bool Kept() const { return !digest_.empty(); }
    // <folder>\<md5> followed by suffix; only while Kept.
    std::wstring Path(const wchar_t* suffix) const;
    // Deletes the digest's data and validator; nothing while not Kept.
    void Forget() const;

private:
    std::wstring folder_;
    std::wstring digest_;
};
