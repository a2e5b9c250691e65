#include "CFirstFrameSignal.h"

CFirstFrameSignal::CFirstFrameSignal(SkinUI::CUIManager& manager) : manager_(manager)
{
    wchar_t name[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"MELVANE_FIRST_FRAME_EVENT", name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    event_.Reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    if (event_) manager_.AddMessageFilter(this);
}

CFirstFrameSignal::~CFirstFrameSignal()
{
    manager_.RemoveMessageFilter(this);
}

LRESULT CFirstFrameSignal::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    RECT update{};
    if (message != WM_PAINT || !::GetUpdateRect(manager_.GetPaintWindow(), &update, FALSE)) return 0;
    // The manager paints the frame here, without this filter, so that the
    // event follows the finished frame.
    manager_.RemoveMessageFilter(this);
    LRESULT result = 0;
    handled = manager_.MessageHandler(message, wParam, lParam, result);
    ::SetEvent(event_.Get());
    event_.Reset();
    return result;
}
