#include "SkinUI/FrameSequence.h"

#include "SkinUI/ControlUI.h"
#include "SkinUI/UIManager.h"
#include "Utils/Text.h"

#include <cwchar>
#include <cwctype>

namespace SkinUI {

namespace {

constexpr std::size_t kNameBuffer = 260;

// A pattern reaches the C runtime's formatting, so anything but one integer
// conversion (with flags, width and precision) and "%%" escapes is refused:
// a "%s" or a second conversion would read arguments that are not there.
bool IsFramePattern(const std::wstring& pattern)
{
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%') continue;
        if (++i < pattern.size() && pattern[i] == L'%') continue;
        while (i < pattern.size() && std::wcschr(L"-+ #0", pattern[i]) != nullptr) ++i;
        while (i < pattern.size() && std::iswdigit(pattern[i])) ++i;
        if (i < pattern.size() && pattern[i] == L'.') {
            ++i;
            while (i < pattern.size() && std::iswdigit(pattern[i])) ++i;
        }
        if (i >= pattern.size() || std::wcschr(L"diuxXo", pattern[i]) == nullptr) return false;
        ++conversions;
    }
    return conversions == 1;
}

// Only the exact text "false" is false.
bool NotFalse(const wchar_t* value)
{
    return std::wcscmp(value, L"false") != 0;
}

} // namespace

bool FrameSequence::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    if (std::wcscmp(name, L"sequencebkimage") == 0) {
        pattern = value;
    } else if (_wcsicmp(name, L"sequencecount") == 0) {
        count = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (_wcsicmp(name, L"sequencespan") == 0) {
        span = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (_wcsicmp(name, L"sequenceloop") == 0) {
        loop = NotFalse(value);
    } else if (_wcsicmp(name, L"autostart") == 0) {
        autoStart = NotFalse(value);
    } else if (_wcsicmp(name, L"sequenceround") == 0) {
        roundTrip = NotFalse(value);
    } else {
        return false;
    }
    return true;
}

FrameSequence::Step FrameSequence::Tick()
{
    Step step;
    if (pattern.empty()) return step;
    if (forward && index > count - 1) {
        if (roundTrip) {
            forward = false;
            index = count - 2;
        } else {
            index = 0;
            if (!loop) {
                step.stop = true;
                return step;
            }
        }
    }
    // At or before the first frame on the way back the direction turns
    // forward again; a series of one or no frames turns at once.
    if (!forward && index <= 0) {
        forward = true;
        index = 0;
        if (!loop) {
            step.stop = true;
            return step;
        }
    }
    step.frame = index;
    index += forward ? 1 : -1;
    return step;
}

std::wstring FrameSequence::FrameName(int frame) const
{
    if (!IsFramePattern(pattern)) return std::wstring();
    wchar_t buffer[kNameBuffer] = {};
    const int written = Utils::FormatWide(buffer, kNameBuffer, pattern.c_str(), frame);
    if (written < 0 || static_cast<std::size_t>(written) >= kNameBuffer) return std::wstring();
    return buffer;
}

void FrameSequence::StartTimer(CControlUI& control) const
{
    if (CUIManager* manager = control.GetManager()) manager->StartTimer(&control, kTimerId, static_cast<UINT>(span));
}

bool FrameSequence::OnTimer(CControlUI& control, UINT_PTR id)
{
    if (id != kTimerId) return false;
    const Step step = Tick();
    if (step.stop) {
        if (CUIManager* manager = control.GetManager()) manager->StopTimer(&control, kTimerId);
    } else if (step.frame >= 0) {
        // A frame missing from the skin draws nothing; the next tick goes on.
        control.SetBkImage(FrameName(step.frame));
        control.Invalidate();
    }
    return true;
}

} // namespace SkinUI
