// Animation benchmark (not a test): the installer's main window skin on its
// installing page, first held still, then with its 26-frame animation at
// 30 ms a frame, each for the same time. Prints the share of one core the
// process used in each phase and how many frames were shown.
//
// usage: animation_bench.exe [seconds per phase, default 10]

#include "InstallerResourceIds.h"

#include "SkinUI/ButtonUI.h"
#include "SkinUI/CheckBoxUI.h"
#include "SkinUI/EditUI.h"
#include "SkinUI/IDialogBuilderCallback.h"
#include "SkinUI/INotifyUI.h"
#include "SkinUI/LabelUI.h"
#include "SkinUI/OptionUI.h"
#include "SkinUI/ProgressUI.h"
#include "SkinUI/ResourceSettings.h"
#include "SkinUI/SequenceButtonUI.h"
#include "SkinUI/SequenceLabelUI.h"
#include "SkinUI/SkinBuilder.h"
#include "SkinUI/TabLayoutUI.h"
#include "SkinUI/UIManager.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

using namespace SkinUI;

constexpr const wchar_t* kClassName = L"MelvaneAnimationBench";

// The classes of the installer's skins, whichever the builder's own table
// leaves to its callback.
class Factory : public IDialogBuilderCallback {
public:
    // Compares the name case-insensitively against the eight class names and returns a new control
    // of the matching class, or nullptr for any other name.
    CControlUI* CreateControl(const wchar_t* name) override
    {
        if (_wcsicmp(name, L"Label") == 0) return new CLabelUI;
        if (_wcsicmp(name, L"Button") == 0) return new CButtonUI;
        if (_wcsicmp(name, L"Option") == 0) return new COptionUI;
        if (_wcsicmp(name, L"CheckBox") == 0) return new CCheckBoxUI;
        if (_wcsicmp(name, L"Progress") == 0) return new CProgressUI;
        if (_wcsicmp(name, L"Edit") == 0) return new CEditUI;
        if (_wcsicmp(name, L"SequenceLabel") == 0) return new CSequenceLabelUI;
        if (_wcsicmp(name, L"SequenceButton") == 0) return new CSequenceButtonUI;
        return nullptr;
    }
};

// Counts the ticks of the animation.
class TickCounter : public INotifyUI {
public:
    // Only timer notifications carrying FrameSequence::kTimerId count. The notifier stays attached
    // through warm-up and the still phase, so ticks keeps growing from the first Start, and wmain
    // takes a difference instead of reading it directly.
    void Notify(NotifyEvent& event) override
    {
        if (event.type == L"timer" && event.wParam == FrameSequence::kTimerId) ++ticks;
    }
    int ticks = 0;
};

// Global so that Procedure can reach the manager. Until Init binds it to the window,
// GetPaintWindow does not match, so messages sent during CreateWindowExW fall through to
// DefWindowProcW.
CUIManager* manager = nullptr;

// Hands a message to the manager only when it paints this window and reports it handled. Otherwise
// the message goes to DefWindowProcW.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (manager != nullptr && manager->GetPaintWindow() == window &&
        manager->MessageHandler(message, wParam, lParam, result))
        return result;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Kernel plus user time of all the process's threads, in 100 ns units. Each FILETIME is joined
// from its two 32-bit halves into one 64-bit count.
ULONGLONG ProcessCpu100ns()
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto value = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
}

// Runs the window's messages for that long; the share of one core used.
double RunFor(DWORD milliseconds)
{
    // Wall time uses GetTickCount and unsigned DWORD subtraction, so elapsed stays right even if
    // the tick count wraps during the run.
    const ULONGLONG cpuStart = ProcessCpu100ns();
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD elapsed = ::GetTickCount() - start;
        if (elapsed >= milliseconds) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Messages the UI manager consumes in PreTranslate are neither translated nor
            // dispatched.
            if (CUIManager::PreTranslate(&message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // Wall time is read again because the loop can overshoot the requested span. Example: 0.5 s of
    // CPU (5,000,000 units / 1e7) over 10 s of wall time gives 5 %.
    const double wall = (::GetTickCount() - start) / 1000.0;
    return (ProcessCpu100ns() - cpuStart) / 1e7 / wall * 100.0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // A missing argument gives 10. A zero, negative or non-numeric argument is clamped to 1
    // second.
    const int seconds = argc > 1 ? std::max(1, static_cast<int>(std::wcstol(argv[1], nullptr, 10))) : 10;
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    CResourceSettings::SetInstance(instance);
    CResourceSettings::SetUse7z(true);
    if (!CResourceSettings::SetArchiveResource(MAKEINTRESOURCEW(IDR_MELVANE_SKIN_ARCHIVE))) {
        std::fprintf(stderr, "the skin archive resource is missing\n");
        return 1;
    }

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassW(&windowClass);
    CUIManager windowManager;
    // Set before the window exists so Procedure can forward messages as soon as Init binds the
    // window.
    manager = &windowManager;
    const HWND window = ::CreateWindowExW(0, kClassName, L"Melvane", WS_POPUP | WS_CLIPCHILDREN, 100, 100, 600, 400,
                                          nullptr, nullptr, instance, nullptr);
    windowManager.Init(window);
    Factory factory;
    CSkinBuilder builder;
    CControlUI* root = builder.Create(L"MainWnd.xml", nullptr, &factory, &windowManager);
    if (root == nullptr) {
        std::fprintf(stderr, "MainWnd.xml could not be built\n");
        return 1;
    }
    windowManager.AttachRoot(root);
    TickCounter counter;
    windowManager.AddNotifier(&counter);
    auto* pages = static_cast<CTabLayoutUI*>(windowManager.FindControl(L"mainTabLt"));
    auto* animation = static_cast<CSequenceLabelUI*>(windowManager.FindControl(L"progressAnLb"));
    if (pages == nullptr || animation == nullptr) {
        std::fprintf(stderr, "the skin has no mainTabLt or progressAnLb\n");
        return 1;
    }
    ::ShowWindow(window, SW_SHOW);
    // Shows the tab at index 2 before any measuring.
    pages->SelectItem(2);
    // Every frame read once, and the window settled, before measuring.
    animation->Start();
    // Warm-up whose result is discarded.
    RunFor(1500);

    // Stopping only the timer halts the frames. The next 200 ms drains messages already queued, so
    // they do not land in the still phase.
    windowManager.StopTimer(animation, FrameSequence::kTimerId);
    RunFor(200);
    const double idle = RunFor(seconds * 1000);
    animation->Start();
    // Snapshot taken because ticks from the warm-up are already counted.
    const int ticksBefore = counter.ticks;
    const double animated = RunFor(seconds * 1000);
    const int ticks = counter.ticks - ticksBefore;

    std::printf("installing page, %d s each, share of one core used by the process:\n", seconds);
    std::printf("  held still        %6.2f %%\n", idle);
    std::printf("  animated (30 ms)  %6.2f %%   %d frames, %.1f a second\n", animated, ticks,
                ticks / static_cast<double>(seconds));
    // Plain difference of the two shares. Example: 1.20 % held still and 3.50 % animated print
    // 2.30 %.
    std::printf("  animation costs   %6.2f %% of one core (goal: at most 3 %%)\n", animated - idle);
    windowManager.RemoveNotifier(&counter);
    ::DestroyWindow(window);
    // Cleared after DestroyWindow, so any later message to this procedure goes only to
    // DefWindowProcW.
    manager = nullptr;
    return 0;
}
