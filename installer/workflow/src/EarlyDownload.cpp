/*
 * Downloads a package into a private folder ahead of the install, then hands the download over to
 * the install's event callback. Start deletes the folders of processes that are gone, creates a
 * folder named after this process, and starts the downloader made by the factory. Each event is
 * recorded under stateMutex_. Until HandOver, OnEvent only traces results and restarts the
 * downloader on retry requests. HandOver runs Replay on its own thread, which sends the recorded
 * state to the new callback before live events follow.
 */
#include "EarlyDownload.h"

#include "Utils/FileSystem.h"
#include "Utils/Text.h"
#include "Utils/Trace.h"

#include <windows.h>

#include <cwchar>

EarlyDownload::EarlyDownload(std::wstring url, std::wstring fileName, Factory makeDownloader)
    : url_(std::move(url)), fileName_(std::move(fileName)), makeDownloader_(std::move(makeDownloader))
{
}

EarlyDownload::~EarlyDownload()
{
    // No event comes once the downloader is gone; a hand-over under way
    // ends its replay first.
    downloader_.reset();
    handOver_.reset();
    RemoveFolder();
}

namespace {

// Folder names are this prefix, the process id, an underscore and an attempt number, so process
// 4120's first folder ends in 4120_0; the parent path must already end in a backslash, because it
// is joined with no separator added.
constexpr const wchar_t* kFolderPrefix = L"Melvane_early_";

// Folders of early downloads whose process is gone (it crashed or was ended
// from outside) are deleted; those of a process still running are its own.
void RemoveLeftovers(const std::wstring& parentFolder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((parentFolder + kFolderPrefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        const wchar_t* digits = found.cFileName + std::wcslen(kFolderPrefix);
        wchar_t* end = nullptr;
        const unsigned long id = std::wcstoul(digits, &end, 10);
        // Names without digits followed by an underscore are skipped, as is this process's own
        // folder.
        if (end == digits || *end != L'_' || id == ::GetCurrentProcessId()) continue;
        if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id)) {
            ::CloseHandle(process);
            continue;
        }
        // A process this one may not open is still somebody's.
        if (::GetLastError() != ERROR_INVALID_PARAMETER) continue;
        TRACE(L"an earlier early download's folder is deleted: %ls\r\n", found.cFileName);
        Utils::RemoveDirectoryTree(parentFolder + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace

bool EarlyDownload::Start(const std::wstring& parentFolder)
{
    if (downloader_ || parentFolder.empty()) return false;
    RemoveLeftovers(parentFolder);
    // CreateDirectoryW fails on an existing name, so the loop takes the first free attempt number
    // from 0 to 99.
    for (unsigned attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
        wchar_t name[64];
        Utils::FormatWide(name, 64, L"%ls%lu_%u", kFolderPrefix, ::GetCurrentProcessId(), attempt);
        const std::wstring folder = parentFolder + name;
        if (::CreateDirectoryW(folder.c_str(), nullptr)) folder_ = folder;
    }
    if (folder_.empty()) {
        TRACE(L"the early download has no folder: %lu\r\n", ::GetLastError());
        return false;
    }
    packagePath_ = folder_ + L"\\" + fileName_;
    downloader_ = makeDownloader_(
        [this](int code, double value, const wchar_t* text) { OnEvent(code, value, text); }, packagePath_);
    TRACE(L"early download started into %ls\r\n", packagePath_.c_str());
    downloader_->Start();
    return true;
}

void EarlyDownload::OnEvent(int code, double value, const wchar_t* text)
{
    // delivery_ stays held through the forwarded call, so a live event waits while Replay sends
    // the recorded ones; because it is recursive, the same thread may take it again.
    const std::lock_guard<std::recursive_mutex> delivery(delivery_);
    DownloadEventCallback forward;
    bool repeatedStart = false;
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        switch (code) {
        case DL_CODE_START:
            // True only for the first real START after Replay has already sent one; that START is
            // recorded but not forwarded. A START seen before the hand-over sets sawStart_, so no
            // START is held back.
            repeatedStart = !sawStart_ && replayedStart_;
            if (!sawStart_) startTick_ = ::GetTickCount();
            sawStart_ = true;
            state_ = State::Running;
            break;
        case DL_CODE_PROGRESS:
            progress_ = value;
            break;
        case DL_CODE_REPORT:
            report_ = text != nullptr ? text : L"";
            break;
        case DL_CODE_SUCCESS:
        case DL_CODE_FAIL:
            state_ = code == DL_CODE_SUCCESS ? State::Complete : State::Failed;
            lastCode_ = code;
            lastValue_ = value;
            lastText_ = text != nullptr ? text : L"";
            break;
        default:
            break;
        }
        forward = forward_;
    }
    if (forward) {
        // The install had its START from the replay already.
        if (!repeatedStart) forward(code, value, text);
        return;
    }
    switch (code) {
    case DL_CODE_SUCCESS:
        TRACE(L"the early download is complete\r\n");
        break;
    case DL_CODE_FAIL:
        TRACE(L"the early download failed: %g %ls\r\n", value, text != nullptr ? text : L"");
        break;
    // Before the hand-over the early download restarts itself on a retry request; afterwards RETRY
    // goes to the install.
    case DL_CODE_RETRY:
        downloader_->Start();
        break;
    default:
        break;
    }
}

bool EarlyDownload::HandOver(DownloadEventCallback forward)
{
    // Refused before Start, on a second hand-over, and after a failure.
    if (!downloader_ || handOver_) return false;
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        if (state_ == State::Failed) return false;
    }
    handOver_ = std::make_unique<Utils::Thread>(nullptr, L"ABDEF", [this, forward](void*) { Replay(forward); });
    if (!handOver_->Resume()) {
        handOver_.reset();
        return false;
    }
    return true;
}

void EarlyDownload::Replay(const DownloadEventCallback& forward)
{
    const std::lock_guard<std::recursive_mutex> delivery(delivery_);
    State state;
    double progress;
    std::wstring report;
    int lastCode;
    double lastValue;
    std::wstring lastText;
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        // forward_ is set in the same lock as the snapshot, so each later event reaches the
        // install once this replay releases delivery_.
        forward_ = forward;
        replayedStart_ = true;
        state = state_;
        progress = progress_;
        report = report_;
        lastCode = lastCode_;
        lastValue = lastValue_;
        lastText = lastText_;
    }
    TRACE(L"the install takes over the early download\r\n");
    forward(DL_CODE_START, 1.0, L"");
    if (progress > 0.0) forward(DL_CODE_PROGRESS, progress, L"");
    // A running download stops after START and progress; a failure sends its last REPORT before
    // FAIL, and a success sends only SUCCESS.
    if (state != State::Complete && state != State::Failed) return;
    if (state == State::Failed && !report.empty()) forward(DL_CODE_REPORT, 0.0, report.c_str());
    forward(lastCode, lastValue, lastText.c_str());
}

void EarlyDownload::Restart()
{
    if (downloader_) downloader_->Start();
}

uint32_t EarlyDownload::StartTick() const
{
    const std::lock_guard<std::mutex> lock(stateMutex_);
    // Zero until the first START.
    return startTick_;
}

void EarlyDownload::RemoveFolder()
{
    if (!folder_.empty()) Utils::RemoveDirectoryTree(folder_);
}
