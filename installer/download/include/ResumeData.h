#pragma once

#include <string>

// A libcurl downloader's working data kept in the package cache folder, so
// that the next attempt, the owner's next Start or a later process continues
// where the data ends. It is kept under the package's digest, the url-md5 of
// its effective address in lower case, and the server's validator of the
// copy it came from (its strong ETag, else its Last-Modified date), as
// eight hexadecimal digits of its FNV-1a hash:
//   <folder>\<md5>.<hash>.part0   the package's first bytes: the single
//                                 stream's working file and the first
//                                 range's part file
//   <folder>\<md5>.<hash>.part1   the second range's part file
// Data fetched under another validator thus has another name. The folder
// holds one package's data: taking one on deletes every other file of these
// names; nothing else in the folder is touched.
class ResumeData {
public:
    // folder ("" for none) must outlive the object.
    explicit ResumeData(const std::wstring& folder) : folder_(folder) {}

    // After a lookup of the package: keeps the data from now on when a folder
    // is set and realUrl carries a digest (returns whether it does), under
    // the validator the lookup's answer gave ("" for none).
    bool Adopt(const std::string& realUrl, const char* validator);
    bool Kept() const { return !base_.empty(); }
    // <folder>\<md5>.<hash> followed by suffix; only while Kept.
    std::wstring Path(const wchar_t* suffix) const;

private:
    const std::wstring& folder_;
    std::wstring base_;
};
