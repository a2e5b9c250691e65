#pragma once

#include "SkinUI/ImageEntry.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
// one still waiting is taken off the list for the caller to load itself,
// so nobody waits for images decoded before it. Destroying it stops the
// thread after the image in hand.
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
    struct Result {
        ImageLoad load;
        std::shared_ptr<ImageEntry> image;
    };

    void Run();

    std::mutex mutex_;
    std::condition_variable finished_;
    std::deque<ImageLoad> waiting_;
    std::unique_ptr<ImageLoad> current_;
    std::vector<Result> results_;
    std::thread worker_;
};

} // namespace SkinUI
