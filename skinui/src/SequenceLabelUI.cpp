/*
 * A label driven by a frame sequence. Start rewinds it to frame zero and starts its timer, and
 * destruction stops that timer through the manager.
 */
#include "SkinUI/SequenceLabelUI.h"

#include "SkinUI/UIManager.h"

#include <cwchar>

namespace SkinUI {

CSequenceLabelUI::CSequenceLabelUI() : CSequenceControl<CLabelUI>(30, false) {}

CSequenceLabelUI::~CSequenceLabelUI()
{
    // With no manager there is no timer to stop; otherwise the timer is stopped so none stays
    // registered for a control that no longer exists.
    if (CUIManager* manager = GetManager()) manager->StopTimer(this, FrameSequence::kTimerId);
}

const wchar_t* CSequenceLabelUI::ClassName() const
{
    return L"SequenceLabel";
}

void* CSequenceLabelUI::CastTo(const wchar_t* name)
{
    if (std::wcscmp(name, L"SequenceLabel") == 0) return this;
    return CLabelUI::CastTo(name);
}

void CSequenceLabelUI::Start()
{
    // The frame is reset before the timer starts, so each Start plays from the first frame.
    sequence_.index = 0;
    sequence_.StartTimer(*this);
}

} // namespace SkinUI
