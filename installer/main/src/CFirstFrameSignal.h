#pragma once

#include "SkinUI/IMessageFilterUI.h"
#include "SkinUI/UIManager.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>

// For the start-up benchmark: when the environment variable
// MELVANE_FIRST_FRAME_EVENT names an event, sets that event as soon as the
// window's first frame has been painted. Without the variable it does
// nothing and watches no message.
class CFirstFrameSignal : public SkinUI::IMessageFilterUI {
public:
    explicit CFirstFrameSignal(SkinUI::CUIManager& manager);
    ~CFirstFrameSignal();

    CFirstFrameSignal(const CFirstFrameSignal&) = delete;
    CFirstFrameSignal& operator=(const CFirstFrameSignal&) = delete;

    LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    SkinUI::CUIManager& manager_;
    Utils::UniqueHandle event_;
};
