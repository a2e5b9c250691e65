#pragma once

#include <windows.h>

#include <string>

// The Authenticode signature of a downloaded package as the system's trust
// provider sees it: the file's content against its signed digest, the
// signature, and the signer's certificate chain up to a trusted root, with
// revocation checked along the whole chain as far as the system's policy
// allows offline.
class PackageSignature {
public:
    enum class State {
        Trusted,     // a sound signature whose chain ends in a trusted root
        Unsigned,    // no signature at all
        Broken,      // a signature that does not fit the file or cannot be read
        Untrusted,   // a sound signature by a certificate the system does not trust
        Unreadable,  // the file itself cannot be read
    };

    // Checks the file at path; may take a moment (the whole file is hashed).
    explicit PackageSignature(const std::wstring& path);
    // Checks the file open as file (with read access), which path names.
    PackageSignature(const std::wstring& path, HANDLE file);

    State GetState() const { return state_; }
    // The subject common name of the signer's certificate; "" when no
    // signature could be read.
    const std::wstring& Signer() const { return signer_; }
    // The trust provider's or the chain policy's result; 0 when trusted.
    long Result() const { return result_; }
    // Trusted and signed by exactly this subject common name.
    bool IsFrom(const std::wstring& publisher) const;
    // A word for trace lines: "trusted", "unsigned", "broken", "untrusted" or
    // "unreadable".
    const wchar_t* StateName() const;

    // Whether a downloader may hand the package at path on to be run. With a
    // publisher named only a package it signed may run; without one every
    // package may, and a trace line tells its signature state.
    static bool Accepts(const std::wstring& path, const std::wstring& publisher);

private:
    void Check(const std::wstring& path, HANDLE file);
    void Verify(const std::wstring& path, HANDLE file);

    State state_ = State::Unreadable;
    std::wstring signer_;
    long result_ = 0;
};
