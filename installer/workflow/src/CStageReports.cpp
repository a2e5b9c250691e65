/*
 * Turns download and install events into named task reports, adding a formatted detail text for
 * failures. OnEvent is the entry point. It sends the one-time downloader-start report, times the
 * download with downloadWatch_, and for a download failure gathers the package drive's free space,
 * a write probe at the package path, the network check result and failureCause_. Install results
 * reuse the same reporting path.
 */
#include "CStageReports.h"

#include "CDownloader.h"
#include "InstallerConfig.h"
#include "Utils/ComApartment.h"
#include "Utils/HardDiskManager.h"
#include "Utils/Network.h"
#include "Utils/Text.h"
#include "Utils/UniqueHandle.h"
#include "WorkflowEventCodes.h"

#include <windows.h>

namespace {

// Size of every detail buffer, terminator included.
constexpr size_t kDetailLength = 1024;

std::wstring DrivePart(const std::wstring& path)
{
    // "C:\x\pkg" gives "C:"; a path with no drive letter is passed on whole.
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : path;
}

// Whether a file can be made where the package goes. The probe is removed
// again, so a failed run leaves no empty package behind.
bool CanWritePackage(const std::wstring& packagePath)
{
    ::DeleteFileW(packagePath.c_str());
    // Exclusive, and any file already at the path was deleted just before.
    Utils::UniqueHandle probe(::CreateFileW(packagePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe) return false;
    // The handle is closed before the delete, which would otherwise fail on the open file.
    probe.Reset();
    ::DeleteFileW(packagePath.c_str());
    return true;
}

// The network check needs COM on the calling thread.
int CheckNetworkWithCom()
{
    // COM stays initialised only for the duration of this call.
    const Utils::ComApartment com;
    return Utils::CheckNetwork();
}

// The event's value as the integer code the report carries; codes above the
// range of long (an exit code such as 0xC0000005) keep their low 32 bits.
long Code(double value)
{
    // NaN and values beyond about ±9e18 give 0.
    if (!(value > -9.0e18 && value < 9.0e18)) return 0;
    // 3221225477.0 becomes long long 3221225477, then a 32-bit long of -1073741819.
    return static_cast<long>(static_cast<long long>(value));
}

} // namespace

void CStageReports::ReportDownloaderStarted()
{
    // Only the first call per object reports.
    if (downloaderReported_) return;
    downloaderReported_ = true;
    ReportTask(L"下载器启动", 0.0f, L"", Extra());
}

void CStageReports::OnEvent(int code, double value, const std::wstring& text, const std::wstring& packagePath)
{
    switch (code) {
    case DL_CODE_START:
        // Read before any report for this start.
        abGroup_ = InstallerConfig::Get().AbGroup;
        ReportDownloaderStarted();
        // Started after the start reports, so the success report's elapsed time covers the
        // download alone.
        downloadWatch_.Start();
        ReportTask(L"开始下载大包", 0.0f, L"", Extra());
        break;
    case DL_CODE_SUCCESS:
        ReportTask(L"大包下载完毕", downloadWatch_.Elapsed(), L"", Extra());
        break;
    case DL_CODE_FAIL:
        ReportDownloadFailure(value, text, packagePath);
        break;
    case DL_CODE_REPORT:
        ReportProblem(L"下载失败原因", value, text);
        break;
    case IST_CODE_SUCCESS:
        ReportTask(L"安装成功", 0.0f, L"", Extra());
        break;
    case IST_CODE_FAIL:
        ReportProblem(L"安装失败原因", value, text);
        break;
    // Any other code is ignored.
    default:
        break;
    }
}

void CStageReports::ReportDownloadFailure(double value, const std::wstring& text, const std::wstring& packagePath)
{
    Utils::HardDiskManager disk;
    disk.CheckFreeSpace(DrivePart(packagePath));
    const double freeGiB = static_cast<double>(disk.freeBytesAvailable) / 1073741824.0;
    const bool writable = CanWritePackage(packagePath);
    wchar_t detail[kDetailLength];
    Utils::FormatWide(detail, kDetailLength,
                      L"1.code=%ld；2.msg=%ls；3.缓存磁盘容量=%.2fG；4.缓存读写权限=%ls；5.服务器连接状态code=%d；6.诊断=%ls",
                      Code(value), text.c_str(), freeGiB, writable ? L"可读" : L"无权限", CheckNetworkWithCom(),
                      failureCause_.c_str());
    ReportTask(L"下载失败原因", 0.0f, detail, Extra());
}

void CStageReports::ReportProblem(const wchar_t* name, double value, const std::wstring& text)
{
    wchar_t detail[kDetailLength];
    Utils::FormatWide(detail, kDetailLength, L":1.code=%ld；2.msg=%ls", Code(value), text.c_str());
    ReportTask(name, 0.0f, detail, Extra());
}
