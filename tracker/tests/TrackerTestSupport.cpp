/*
 * Shared helpers for the tracker tests. They read and write INI files through the Win32 profile
 * API, converting UTF-8 to wide strings, and rebuild the default data folder the tracker uses.
 * They also check GUID text and read staged records back. TrackerRun owns one tracker from Start
 * until Stop or its own destruction, and then removes that run's data folder.
 */
#include "TrackerTestSupport.h"

#include "tracker/TrackerWrapper.h"

#include "Utils/FileSystem.h"
#include "Utils/Text.h"

#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <regex>
#include <stdexcept>

using tavik::tracking::TrackerImpl;
using tavik::tracking::TrackerWrapper;

std::string ReadIni(const std::string& file, const std::string& section, const std::string& key)
{
    // A missing key gives "", and a value longer than 1023 characters comes back cut short.
    wchar_t value[1024] = {};
    ::GetPrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(), L"", value, 1024, ToWide(file).c_str());
    return Utils::ToNarrow(value, Utils::kUtf8CodePage);
}

std::vector<std::string> IniSection(const std::string& file, const std::string& section)
{
    wchar_t buffer[8192] = {};
    // The buffer receives "key=value" strings, each ending in a null, followed by one more null;
    // length counts up to that final null.
    const DWORD length = ::GetPrivateProfileSectionW(ToWide(section).c_str(), buffer, 8192, ToWide(file).c_str());
    std::vector<std::string> lines;
    // Each step moves past one string and its null, stopping at the empty string that ends the
    // list or at the reported length.
    for (const wchar_t* line = buffer; line < buffer + length && *line; line += wcslen(line) + 1) {
        lines.push_back(Utils::ToNarrow(line, Utils::kUtf8CodePage));
    }
    return lines;
}

void WriteIni(const std::string& file, const std::string& section, const std::string& key, const std::string& value)
{
    ::WritePrivateProfileStringW(ToWide(section).c_str(), ToWide(key).c_str(), ToWide(value).c_str(),
                                 ToWide(file).c_str());
}

std::string DefaultDataFolder(const std::string& appName)
{
    wchar_t folder[MAX_PATH] = {};
    wchar_t shortFolder[MAX_PATH] = {};
    // The short form matches the way the tracker names the folder; if either call fails there is
    // no path to compare, so the helper throws.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) ||
        ::GetShortPathNameW(folder, shortFolder, MAX_PATH) == 0) {
        throw std::runtime_error("no local application data folder");
    }
    return Utils::ToNarrow(shortFolder, Utils::kUtf8CodePage) + "\\TKLocal\\" + appName + "\\";
}

bool IsUpperCaseGuid(const std::string& text)
{
    // regex_match needs the whole text to match, so lower-case digits, braces or extra characters
    // are rejected.
    static const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    return std::regex_match(text, guid);
}

TrackerRun::TrackerRun(const Collector& collector)
{
    // A unique name gives each run its own data folder and staged file.
    config.appName = UniqueName("TrackerTest");
    config.appVersion = "2.4.1";
    config.appStore = "tracker_test.exe";
    config.serverUrl = collector.Url();
}

TrackerRun::~TrackerRun()
{
    // Stopping first lets the tracker's final post happen before its folder is deleted.
    Stop();
    Utils::RemoveDirectoryTree(ToWide(DataFolder()));
}

tavik::tracking::Tracker& TrackerRun::Start()
{
    tracker_ = tavik::tracking::createTracker(config);
    return *tracker_;
}

TrackerImpl& TrackerRun::Impl()
{
    if (!tracker_) throw std::logic_error("the tracker is not running");
    // This unwraps the TrackerWrapper that createTracker returns to reach its inner TrackerImpl.
    return static_cast<TrackerImpl&>(*static_cast<TrackerWrapper&>(*tracker_).inner());
}

void TrackerRun::Stop()
{
    // Resetting an empty pointer does nothing, so Stop may be called again, as the destructor
    // does.
    tracker_.reset();
}

std::string TrackerRun::Id()
{
    return Impl().context().distinctId;
}

std::vector<Json::Value> StagedRecords(const std::string& appName)
{
    // If the staged file is missing, the stream fails at once and the result is empty.
    std::ifstream staged(ToWide(DefaultDataFolder(appName) + appName + "_TKSStaged.jsonl").c_str(), std::ios::binary);
    std::vector<Json::Value> records;
    // Each line holds one JSON record.
    for (std::string line; std::getline(staged, line);) records.push_back(ParseJson(line));
    return records;
}
