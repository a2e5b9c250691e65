#include "SkinUI/ImagePrefetch.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace SkinUI {

CImagePrefetch::CImagePrefetch(std::vector<ImageLoad> loads) : waiting_(loads.begin(), loads.end())
{
    if (waiting_.empty()) return;
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // Without a thread every image is loaded where it is needed.
        waiting_.clear();
    }
}

CImagePrefetch::~CImagePrefetch()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.clear();
    }
    if (worker_.joinable()) worker_.join();
}

void CImagePrefetch::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!waiting_.empty()) {
        current_ = std::make_unique<ImageLoad>(std::move(waiting_.front()));
        waiting_.pop_front();
        lock.unlock();
        std::shared_ptr<ImageEntry> image;
        try {
            image = ImageEntry::LoadAt(current_->name, current_->type, current_->mask, current_->percent);
        } catch (...) {
            // Out of memory: the image counts as not loadable, as it would
            // on the window thread.
        }
        lock.lock();
        try {
            results_.push_back(Result{std::move(*current_), std::move(image)});
        } catch (...) {
            // Dropped: the window thread loads it again when it asks.
        }
        current_.reset();
        finished_.notify_all();
    }
}

bool CImagePrefetch::Take(const ImageLoad& load, std::shared_ptr<ImageEntry>& image)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto waiting = std::find(waiting_.begin(), waiting_.end(), load);
    if (waiting != waiting_.end()) {
        waiting_.erase(waiting);
        return false;
    }
    finished_.wait(lock, [&] { return !current_ || !(*current_ == load); });
    const auto done =
        std::find_if(results_.begin(), results_.end(), [&](const Result& result) { return result.load == load; });
    if (done == results_.end()) return false;
    image = std::move(done->image);
    results_.erase(done);
    return true;
}

} // namespace SkinUI
