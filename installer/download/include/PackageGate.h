#pragma once

#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <string>

// The package exactly as it is about to run. The file is opened for reading
// with read sharing only, so that while this object holds it nobody can
// write, rename or delete it; its MD5 and its signature are checked on that
// open file, and the child process is created from it while it is held.
// Whatever a downloader checked before, only a package accepted here runs.
class PackageGate {
public:
    enum class Verdict {
        Accepted,
        Unreadable,         // missing, or in use by a writer
        DigestMismatch,     // not the content the digest names
        SignatureRejected,  // not signed by the publisher it must carry
    };

    struct Expectation {
        // The MD5 it must have, in hexadecimal; "" when its address named
        // none, and then only the signature is judged.
        std::string md5;
        // The digest came from the configuration file, not from the
        // address: it stands only for a package signed by the publisher.
        bool md5Configured = false;
        // The subject common name of the signer it must carry; "" accepts
        // any signature state.
        std::wstring publisher;
    };

    PackageGate(const std::wstring& path, const Expectation& expectation);

    PackageGate(const PackageGate&) = delete;
    PackageGate& operator=(const PackageGate&) = delete;

    Verdict GetVerdict() const { return verdict_; }
    bool Accepted() const { return verdict_ == Verdict::Accepted; }
    // The held file's own path, links resolved: what the process is created
    // from.
    const std::wstring& ImagePath() const { return imagePath_; }
    // Whether process was created from the held file.
    bool IsImageOf(HANDLE process) const;
    // Lets the file go (once the child has ended).
    void Release() { file_.Reset(); }

private:
    Verdict Check(const std::wstring& path, const Expectation& expectation);

    Utils::UniqueHandle file_;
    BY_HANDLE_FILE_INFORMATION identity_{};
    std::wstring imagePath_;
    Verdict verdict_ = Verdict::Unreadable;
};
