// Test helper: trusts or distrusts a root certificate in the machine's root
// store of the test prefix, for the trust fixture.
//   trust_store add <certificate.der>
//   trust_store remove <certificate.der>
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads the whole file in 4096-byte chunks; a file that cannot be opened gives an empty vector,
// and a read error keeps what was read up to then.
std::vector<BYTE> ReadAll(const wchar_t* path)
{
    std::vector<BYTE> bytes;
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    BYTE buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.insert(bytes.end(), buffer, buffer + read);
    ::CloseHandle(file);
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Exit code 2 for wrong usage, 1 for a failed action and 0 for success.
    if (argc != 3) return 2;
    const std::wstring action = argv[1];
    const std::vector<BYTE> der = ReadAll(argv[2]);
    // An empty or malformed file gives no context, which ends in failure below.
    PCCERT_CONTEXT certificate =
        ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    // The Root store of the local machine, not the current user's.
    HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    bool done = false;
    if (certificate && store) {
        if (action == L"add") {
            // Replacing an existing copy lets an add be repeated.
            done = ::CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        } else if (action == L"remove") {
            PCCERT_CONTEXT found = ::CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                                certificate, nullptr);
            // A certificate that is not there counts as removed, so a remove can be repeated.
            done = !found || ::CertDeleteCertificateFromStore(found);
        }
    }
    // An action other than add or remove also ends here.
    if (!done) std::fprintf(stderr, "trust_store %ls failed: 0x%08lx\n", action.c_str(), ::GetLastError());
    if (store) ::CertCloseStore(store, 0);
    if (certificate) ::CertFreeCertificateContext(certificate);
    return done ? 0 : 1;
}
