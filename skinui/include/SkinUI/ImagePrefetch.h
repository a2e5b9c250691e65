#pragma once

#include "SkinUI/ImageEntry.h"

#include "Utils/UniqueHandle.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace SkinUI {

// One image as ImageEntry::LoadAt makes it.
struct ImageLoad {
    std::wstring name;
    std::wstring type;
    DWORD mask = 0;
    int percent = 100;

    bool operator==(const ImageLoad& other) const
    {
        return name == other.name && type == other.type && mask == other.mask && percent == other.percent;
    }
};

// Decodes images on a thread of its own, in the order given, while the
// window thread does other work. The window thread takes each image when
// it needs it: a decoded one at once, one being decoded when it is done;
// one still waiting is left for the caller to load itself, so nobody waits
// for images decoded before it. Destroying it stops the thread after the
// image in hand.
class CImagePrefetch {
public:
    explicit CImagePrefetch(std::vector<ImageLoad> loads);
    CImagePrefetch(const CImagePrefetch&) = delete;
    CImagePrefetch& operator=(const CImagePrefetch&) = delete;
    ~CImagePrefetch();

    // True when the load was on the list: image is then its result
    // (nullptr when loading failed). False when the caller loads it.
    bool Take(const ImageLoad& load, std::shared_ptr<ImageEntry>& image);

private:
    enum class State { Waiting, Decoding, Decoded, Gone };
    struct Slot {
        ImageLoad load;
        State state = State::Waiting;
        std::shared_ptr<ImageEntry> image;
    };

    static unsigned __stdcall Run(void* self);
    // The next waiting slot, marked as being decoded; nullptr when none.
    Slot* Next();

    // Slim locks need neither a kernel object nor code of the C++ library.
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE decoded_ = CONDITION_VARIABLE_INIT;
    std::vector<Slot> slots_;
    Utils::UniqueHandle thread_;
};

} // namespace SkinUI
