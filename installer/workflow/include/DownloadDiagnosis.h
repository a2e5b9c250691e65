#pragma once

#include <string>

// Finds, once, why a download failed, so that the user is told the real
// cause: first from what the run left behind (the failing code, the last
// problem report, the install folder and its drive), then, for the network's
// causes, by asking the network twice: a plain-HTTP probe whose answer is
// known, and the first bytes of the package's own address. Bounded to a few
// seconds with no retries; it blocks, so it runs off the window thread.
class DownloadDiagnosis {
public:
    enum class Cause {
        Network,            // nothing more definite: the network is poor
        DiskFull,           // not enough space on the install folder's drive
        FolderNotWritable,  // no file can be made in the install folder
        PathTooLong,        // the package's path is longer than the system takes
        SignatureRejected,  // the package was not signed by its publisher
        DigestMismatch,     // the package is not the content its digest names
        CaptivePortal,      // a web page came instead: the network wants a sign-in
        Offline,            // no connection to anything
        ServerError,        // the server answered with an error
    };

    struct Facts {
        double failCode = 0.0;     // the failure event's value
        std::wstring lastReport;   // the run's last problem report, "" for none
        std::wstring packagePath;  // where the package was to go
        std::wstring packageUrl;   // the download address
        std::wstring probeUrl;     // answers kProbeBody on an open network; "" for none
    };

    struct Finding {
        Cause cause = Cause::Network;
        long httpStatus = 0;                 // ServerError: the server's status
        unsigned long long freeBytes = 0;    // the install folder's free space
        unsigned long long neededBytes = 0;  // the package's size, 0 when unknown
        std::wstring signInUrl;              // CaptivePortal: what the browser opens
    };

    // What the probe address answers when nothing stands between.
    static constexpr const char* kProbeBody = "Melvane connectivity probe\n";
    static constexpr const wchar_t* kProbePath = L"/connectivity-probe.txt";

    static Finding Diagnose(const Facts& facts);
    // The default probe: the probe file on the download address's host, over
    // plain HTTP (a portal can only answer unencrypted requests).
    static std::wstring DefaultProbeUrl(const std::wstring& downloadUrl);
    // What the user is told, with what to do.
    static std::wstring Message(const Finding& finding);
    // A short fixed name: traces, reports, the silent mode's result line.
    static const wchar_t* Name(Cause cause);
};
