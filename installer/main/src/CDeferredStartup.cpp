#include "CDeferredStartup.h"

#include "EventReporting.h"
#include "InstallerConfig.h"
#include "PreloadSystemDlls.h"

#include "Utils/Trace.h"

#include <curl/curl.h>

#include <exception>

CDeferredStartup::CDeferredStartup(bool loadSystemDlls) : loadSystemDlls_(loadSystemDlls) {}

CDeferredStartup::~CDeferredStartup()
{
    Finish();
}

void CDeferredStartup::Run()
{
    if (started_) return;
    started_ = true;
    Work();
}

void CDeferredStartup::Start()
{
    if (started_) return;
    started_ = true;
    try {
        // Nothing may leave a thread: what the set-up failed to report is
        // lost, the rest of the program goes on.
        thread_ = std::thread([this] {
            try {
                Work();
            } catch (...) {
            }
        });
    } catch (const std::exception&) {
        // No thread could be started (std::system_error, or the shipped
        // program's Utils::Exception: utils/src/LibraryThrows.cpp).
        Work();
    }
}

void CDeferredStartup::Finish()
{
    if (thread_.joinable()) thread_.join();
}

void CDeferredStartup::Work()
{
    if (loadSystemDlls_) LoadSystemDlls();
    const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
    if (result == CURLE_OK) return;
    InstallerConfig::Get().CurlReady = false;
    TRACE(L"libcurl's set-up failed with code %d\r\n", static_cast<int>(result));
    ReportTask(L"libcurl初始化失败", 0.0f, L"", {});
}
