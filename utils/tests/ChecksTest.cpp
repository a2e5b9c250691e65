/*
 * Tests the network and disk checks in two ways: by calling them in process and comparing with
 * what Windows reports directly, and by running a probe under a debugger and reading its stdout
 * line and trace lines. CheckNetwork's result packs connectivity flags in the low 16 bits and a
 * status of 0 to 2 above them, which AskManagerDirectly rebuilds on its own.
 */
#include "DebugRun.h"

#include "Utils/HardDiskManager.h"
#include "Utils/Network.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <netlistmgr.h>
#include <objbase.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs f on a thread of its own, inside a single-threaded apartment or
// without COM at all.
template <typename F>
void OnThread(bool withCom, F f)
{
    // References in the lambdas stay valid because the thread is joined before returning. A failed
    // ASSERT_EQ returns from the lambda only, so f is skipped when COM could not be initialised.
    std::thread thread([&] {
        const bool initialised = withCom && SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        ASSERT_EQ(initialised, withCom);
        f();
        if (initialised) ::CoUninitialize();
    });
    thread.join();
}

// What the Network List Manager itself says, packed as the table has it.
int AskManagerDirectly()
{
    INetworkListManager* manager = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                  reinterpret_cast<void**>(&manager)))) {
        // Without a manager the answer is 0, the same value the test without COM expects from
        // CheckNetwork.
        return 0;
    }
    NLM_CONNECTIVITY flags = NLM_CONNECTIVITY_DISCONNECTED;
    // Status 1 for no connection at all, 2 for a connection without Internet, otherwise 0; a
    // failed GetConnectivity packs to 0. Flags f with status 2 give f | 0x20000.
    int status = 0;
    if (FAILED(manager->GetConnectivity(&flags))) {
        flags = NLM_CONNECTIVITY_DISCONNECTED;
    } else if (flags == NLM_CONNECTIVITY_DISCONNECTED) {
        status = 1;
    } else {
        VARIANT_BOOL connected = VARIANT_TRUE;
        if (SUCCEEDED(manager->IsConnectedToInternet(&connected)) && connected == VARIANT_FALSE) status = 2;
    }
    manager->Release();
    return static_cast<int>(flags) | status << 16;
}

// Trace lines of one tag: "<prefix>(tag)<line>: message".
std::vector<std::wstring> MessagesOf(const DebugRun& run, const std::wstring& tag)
{
    // The tag goes into the pattern as is, so regex special characters in it would act as such;
    // [\s\S]* lets the message take in its line break.
    const std::wregex line(LR"(<P\d{5,}><T\d{5,}><\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}>\()" + tag +
                           LR"(\)<\d{4,}>: ([\s\S]*))");
    std::vector<std::wstring> messages;
    for (const auto& text : run.lines) {
        std::wsmatch m;
        if (std::regex_match(text, m, line)) messages.push_back(m[1].str());
    }
    return messages;
}

// "X:" for the last drive letter the system does not have.
std::wstring MissingDrive()
{
    // Bit i stands for drive 'A' + i; the search runs from Z: down to D: and gives an empty string
    // when all of these exist.
    const DWORD drives = ::GetLogicalDrives();
    for (int i = 25; i >= 3; --i) {
        if ((drives & (1u << i)) == 0) return std::wstring(1, static_cast<wchar_t>(L'A' + i)) + L":";
    }
    return {};
}

TEST(NetworkCheck, PackedResultAgreesWithTheManager)
{
    int result = -1;
    int expected = -2;
    OnThread(true, [&] {
        result = Utils::CheckNetwork();
        expected = AskManagerDirectly();
    });
    const int flags = result & 0xFFFF;
    const int status = result >> 16;
    std::printf("CheckNetwork: 0x%X (connectivity flags 0x%X, status %d)\n", static_cast<unsigned>(result),
                static_cast<unsigned>(flags), status);
    EXPECT_EQ(result, expected);
    ASSERT_GE(status, 0);
    ASSERT_LE(status, 2);
    if (status == Utils::kNetworkNone) {
        EXPECT_EQ(flags, 0);
    }
    if (status == Utils::kNetworkNoInternet) {
        EXPECT_NE(flags, 0);
    }
    EXPECT_EQ(result >= Utils::kNetworkPoor, status != Utils::kNetworkOnline);

    // A negative answer leaves one trace line saying which; a positive none.
    const DebugRun run = RunProbeUnderDebugger(L"network");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.stdoutLine, "result=" + std::to_string(result));
    const std::vector<std::wstring> messages = MessagesOf(run, L"Utils::CheckNetwork");
    if (status == Utils::kNetworkNone) {
        EXPECT_EQ(messages, std::vector<std::wstring>{L"GetConnectivity 0"});
    } else if (status == Utils::kNetworkNoInternet) {
        EXPECT_EQ(messages, std::vector<std::wstring>{L"get_IsConnectedToInternet:0"});
    } else {
        EXPECT_TRUE(messages.empty());
    }
}

TEST(NetworkCheck, WithoutTheManagerTheAnswerIsOnline)
{
    // Without COM on the thread the manager cannot be created, as on a
    // system that lacks it.
    int result = -1;
    OnThread(false, [&] { result = Utils::CheckNetwork(); });
    EXPECT_EQ(result, 0);
}

TEST(DiskCheck, ExistingDrive)
{
    Utils::HardDiskManager disk;
    // Needs a C: drive; available bytes may not exceed free bytes, nor free bytes the total.
    ASSERT_TRUE(disk.CheckFreeSpace(L"C:"));
    EXPECT_GT(disk.totalBytes, 0u);
    EXPECT_LE(disk.totalFreeBytes, disk.totalBytes);
    EXPECT_LE(disk.freeBytesAvailable, disk.totalFreeBytes);

    // A failed check keeps what the last good one found.
    const Utils::HardDiskManager before = disk;
    const std::wstring missing = MissingDrive();
    ASSERT_FALSE(missing.empty());
    EXPECT_FALSE(disk.CheckFreeSpace(missing));
    EXPECT_EQ(disk.freeBytesAvailable, before.freeBytesAvailable);
    EXPECT_EQ(disk.totalBytes, before.totalBytes);
    EXPECT_EQ(disk.totalFreeBytes, before.totalFreeBytes);
}

TEST(DiskCheck, MissingDriveGivesFalseAndOneTraceLine)
{
    const std::wstring missing = MissingDrive();
    ASSERT_FALSE(missing.empty());
    const DebugRun run = RunProbeUnderDebugger(L"disk " + missing);
    EXPECT_EQ(run.exitCode, 0u);
    // The probe prints zeros for every size after the failed check, and its single trace line
    // carries a non-zero error code.
    EXPECT_EQ(run.stdoutLine, "ok=0 free=0 total=0 totalfree=0");
    const std::vector<std::wstring> messages = MessagesOf(run, L"Utils::HardDiskManager::CheckFreeSpace");
    ASSERT_EQ(messages.size(), 1u);
    std::wsmatch m;
    ASSERT_TRUE(std::regex_match(messages[0], m, std::wregex(LR"(HardDiskManager::CheckFreeSpace FAIL code=(\d+)\r\n)")))
        << messages[0];
    EXPECT_NE(std::stol(m[1].str()), 0);
}

} // namespace
