#pragma once

#include "SkinUI/IMessageFilterUI.h"
#include "SkinUI/UIManager.h"
#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <functional>

// Runs afterFirstFrame as soon as the window's first frame has been painted.
// For the start-up benchmark, when the environment variable
// MELVANE_FIRST_FRAME_EVENT names an event, also sets that event then.
class CFirstFrameSignal : public SkinUI::IMessageFilterUI {
public:
    CFirstFrameSignal(SkinUI::CUIManager& manager, std::function<void()> afterFirstFrame);
    ~CFirstFrameSignal();

    CFirstFrameSignal(const CFirstFrameSignal&) = delete;
    CFirstFrameSignal& operator=(const CFirstFrameSignal&) = delete;

    LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    SkinUI::CUIManager& manager_;
    std::function<void()> afterFirstFrame_;
    Utils::UniqueHandle event_;
};
