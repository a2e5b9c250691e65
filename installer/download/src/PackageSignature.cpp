#include "PackageSignature.h"

#include "Utils/Trace.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstddef>
#include <cstring>

namespace {

// Results of the trust provider that mean "signed, but not by anyone the
// system trusts"; every other failure means the signature is unusable.
bool IsTrustFailure(long result)
{
    switch (static_cast<HRESULT>(result)) {
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_CHAINING:
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING:
    case CERT_E_REVOKED:
    case CERT_E_REVOCATION_FAILURE:
    case CERT_E_WRONG_USAGE:
    case CERT_E_PURPOSE:
    case CRYPT_E_REVOKED:
    case CRYPT_E_NO_REVOCATION_CHECK:
    case CRYPT_E_REVOCATION_OFFLINE:
    case TRUST_E_EXPLICIT_DISTRUST:
    case TRUST_E_BASIC_CONSTRAINTS:
    case TRUST_E_CERT_SIGNATURE:
    case CRYPT_E_SECURITY_SETTINGS:
        return true;
    default:
        return false;
    }
}

// True for a well-formed program whose certificate table is empty: it holds
// no Authenticode signature, and the trust provider would only say so after
// loading itself and its cryptography (megabytes of memory). Anything else
// (another kind of file, headers that do not parse, a table of any size) is
// left to the trust provider.
bool IsProgramWithoutCertificates(HANDLE file)
{
    unsigned char head[4096];
    DWORD read = 0;
    if (!::ReadFile(file, head, sizeof(head), &read, nullptr) || read < sizeof(IMAGE_DOS_HEADER)) return false;
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, head, sizeof(dos));
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return false;
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    const size_t optional = nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
    if (optional + sizeof(WORD) > read) return false;
    DWORD signature = 0;
    IMAGE_FILE_HEADER fileHeader;
    WORD magic = 0;
    std::memcpy(&signature, head + nt, sizeof(signature));
    std::memcpy(&fileHeader, head + nt + sizeof(DWORD), sizeof(fileHeader));
    std::memcpy(&magic, head + optional, sizeof(magic));
    if (signature != IMAGE_NT_SIGNATURE) return false;

    size_t directories = 0;
    size_t count = 0;
    if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        directories = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        count = offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes);
    } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        directories = offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
        count = offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes);
    } else {
        return false;
    }
    const size_t entry = directories + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    if (fileHeader.SizeOfOptionalHeader < entry + sizeof(IMAGE_DATA_DIRECTORY) ||
        optional + entry + sizeof(IMAGE_DATA_DIRECTORY) > read) {
        return false;
    }
    DWORD entries = 0;
    IMAGE_DATA_DIRECTORY security;
    std::memcpy(&entries, head + optional + count, sizeof(entries));
    std::memcpy(&security, head + optional + entry, sizeof(security));
    return entries > IMAGE_DIRECTORY_ENTRY_SECURITY && security.VirtualAddress == 0 && security.Size == 0;
}

std::wstring CommonName(PCCERT_CONTEXT certificate)
{
    wchar_t name[256] = {};
    ::CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), name, 256);
    return name;
}

} // namespace

PackageSignature::PackageSignature(const std::wstring& path)
{
    Utils::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        result_ = static_cast<long>(HRESULT_FROM_WIN32(::GetLastError()));
        return;
    }
    Check(path, file.Get());
}

PackageSignature::PackageSignature(const std::wstring& path, HANDLE file)
{
    Check(path, file);
}

void PackageSignature::Check(const std::wstring& path, HANDLE file)
{
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        result_ = static_cast<long>(HRESULT_FROM_WIN32(::GetLastError()));
        return;
    }
    if (IsProgramWithoutCertificates(file)) {
        result_ = static_cast<long>(TRUST_E_NOSIGNATURE);
        state_ = State::Unsigned;
        return;
    }
    Verify(path, file);
}

void PackageSignature::Verify(const std::wstring& path, HANDLE file)
{
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    // The open file is the one judged, whatever the path names meanwhile.
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // A root vouches for itself; whether missing revocation answers are
    // acceptable is the system's Authenticode policy.
    data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    result_ = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (signer && signer->csCertChain > 0 && signer->pasCertChain[0].pCert) {
        signer_ = CommonName(signer->pasCertChain[0].pCert);
    }
    if (result_ == 0) {
        // The verdict on the chain is checked again here: some trust providers
        // (Wine's) answer success for a sound signature whose chain ends in a
        // root nobody trusts. Revocation was judged above, by the system's
        // policy, and is not judged twice.
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof(policy);
        policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof(status);
        const bool checked = signer && signer->pChainContext &&
                             ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, signer->pChainContext,
                                                                &policy, &status);
        if (!checked) {
            result_ = static_cast<long>(CERT_E_CHAINING);
        } else if (status.dwError != 0) {
            result_ = static_cast<long>(status.dwError);
        }
    }

    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    if (result_ == 0) {
        state_ = State::Trusted;
    } else if (static_cast<HRESULT>(result_) == TRUST_E_NOSIGNATURE) {
        state_ = State::Unsigned;
    } else if (IsTrustFailure(result_)) {
        state_ = State::Untrusted;
    } else {
        state_ = State::Broken;
    }
}

bool PackageSignature::IsFrom(const std::wstring& publisher) const
{
    return state_ == State::Trusted && !publisher.empty() && signer_ == publisher;
}

const wchar_t* PackageSignature::StateName() const
{
    switch (state_) {
    case State::Trusted:
        return L"trusted";
    case State::Unsigned:
        return L"unsigned";
    case State::Broken:
        return L"broken";
    case State::Untrusted:
        return L"untrusted";
    case State::Unreadable:
        break;
    }
    return L"unreadable";
}

bool PackageSignature::Accepts(const std::wstring& path, const std::wstring& publisher)
{
    const PackageSignature signature(path);
    const bool accepted = publisher.empty() || signature.IsFrom(publisher);
    TRACE(L"package signature %ls (0x%08lx), signer \"%ls\", publisher \"%ls\": %ls\r\n", signature.StateName(),
          static_cast<unsigned long>(signature.Result()), signature.Signer().c_str(), publisher.c_str(),
          accepted ? L"accepted" : L"rejected");
    return accepted;
}
