/*
 * Decodes a list of images on one background thread so that the window thread can take them later.
 * Each slot moves from Waiting to Decoding to Decoded under lock_, or to Gone once it is taken or
 * abandoned. Take claims a matching slot and waits on decoded_ while that slot is being decoded. A
 * matching slot still waiting is marked Gone instead, so the caller loads that image itself. The
 * destructor abandons waiting slots and joins the thread.
 */
#include "SkinUI/ImagePrefetch.h"

#include "Utils/ExclusiveLock.h"

#include <process.h>

namespace SkinUI {

CImagePrefetch::CImagePrefetch(std::vector<ImageLoad> loads)
{
    slots_.reserve(loads.size());
    for (ImageLoad& load : loads) slots_.push_back(Slot{std::move(load), State::Waiting, nullptr});
    if (slots_.empty()) return;
    // The thread receives this, so the object must outlive the thread; the destructor waits for
    // it.
    const uintptr_t thread = ::_beginthreadex(nullptr, 0, &CImagePrefetch::Run, this, 0, nullptr);
    // Without a thread every image is loaded where it is needed.
    if (thread == 0) slots_.clear();
    thread_.Reset(reinterpret_cast<HANDLE>(thread));
}

CImagePrefetch::~CImagePrefetch()
{
    {
        const Utils::ExclusiveLock hold(lock_);
        for (Slot& slot : slots_) {
            // Slots already decoding are finished before the wait below returns, and the thread's
            // loop ends because Next finds no Waiting slot.
            if (slot.state == State::Waiting) slot.state = State::Gone;
        }
    }
    if (thread_) ::WaitForSingleObject(thread_.Get(), INFINITE);
}

CImagePrefetch::Slot* CImagePrefetch::Next()
{
    const Utils::ExclusiveLock hold(lock_);
    for (Slot& slot : slots_) {
        if (slot.state != State::Waiting) continue;
        slot.state = State::Decoding;
        return &slot;
    }
    return nullptr;
}

unsigned __stdcall CImagePrefetch::Run(void* self)
{
    auto* prefetch = static_cast<CImagePrefetch*>(self);
    // The list is never resized while the thread runs, so slots stay put.
    while (Slot* slot = prefetch->Next()) {
        std::shared_ptr<ImageEntry> image;
        try {
            image = ImageEntry::LoadAt(slot->load.name, slot->load.type, slot->load.mask, slot->load.percent);
        } catch (...) {
            // Out of memory: the image counts as not loadable, as it would
            // on the window thread.
        }
        {
            const Utils::ExclusiveLock hold(prefetch->lock_);
            slot->image = std::move(image);
            slot->state = State::Decoded;
        }
        ::WakeAllConditionVariable(&prefetch->decoded_);
    }
    return 0;
}

bool CImagePrefetch::Take(const ImageLoad& load, std::shared_ptr<ImageEntry>& image)
{
    const Utils::ExclusiveLock hold(lock_);
    for (Slot& slot : slots_) {
        if (slot.state == State::Gone || !(slot.load == load)) continue;
        if (slot.state == State::Waiting) {
            slot.state = State::Gone;
            return false;
        }
        while (slot.state == State::Decoding) ::SleepConditionVariableSRW(&decoded_, &lock_, INFINITE, 0);
        image = std::move(slot.image);
        slot.state = State::Gone;
        return true;
    }
    return false;
}

} // namespace SkinUI
