/*
 * Waits for the window's first paint that has something to draw, lets the UI manager paint it, and
 * only then signals the event named by MELVANE_FIRST_FRAME_EVENT, if that event opens, and runs
 * the callback. The filter removes itself on that paint, so later paints never reach it.
 */
#include "CFirstFrameSignal.h"

CFirstFrameSignal::CFirstFrameSignal(SkinUI::CUIManager& manager, std::function<void()> afterFirstFrame)
    : manager_(manager), afterFirstFrame_(std::move(afterFirstFrame))
{
    wchar_t name[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"MELVANE_FIRST_FRAME_EVENT", name, MAX_PATH);
    // A name that is absent or does not fit in MAX_PATH leaves no event.
    if (length != 0 && length < MAX_PATH) event_.Reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    manager_.AddMessageFilter(this);
}

CFirstFrameSignal::~CFirstFrameSignal()
{
    manager_.RemoveMessageFilter(this);
}

LRESULT CFirstFrameSignal::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    RECT update{};
    // A WM_PAINT with an empty update region draws nothing, so it is passed on and the filter
    // keeps waiting.
    if (message != WM_PAINT || !::GetUpdateRect(manager_.GetPaintWindow(), &update, FALSE)) return 0;
    // The manager paints the frame here, without this filter, so that what
    // follows comes after the finished frame.
    manager_.RemoveMessageFilter(this);
    LRESULT result = 0;
    handled = manager_.MessageHandler(message, wParam, lParam, result);
    if (event_) ::SetEvent(event_.Get());
    // Closed after signalling, since it is used only once.
    event_.Reset();
    if (afterFirstFrame_) afterFirstFrame_();
    return result;
}
