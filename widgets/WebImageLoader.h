// Pictures by URL for image views and buttons. A view gets its placeholder at once, then the
// picture from the memory cache, the disk cache (Library/Caches/WebImages in the application
// home) or a download. A view shows only the picture of the URL it was given last: a new URL
// (or cancelImageLoad) drops the view's earlier load, so a late picture never lands in a cell
// that was reused for another item meanwhile.
//
//   WebImageLoader::shared().setBackgroundImage(*button, anchor.picURL, placeholder);
//
// Downloads, disk reads and decoding run on worker threads; completions and everything that
// touches a view run on the main thread. The caches may be cleared from any thread.
#pragma once

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {
class Button;
class ImageView;
class View;
}  // namespace ui

class WebImageLoader {
public:
    // The picture, or null when it could not be had. Main thread.
    using Completion = std::function<void(ui::ImagePtr image)>;

    // A started load. After cancel() its completion never runs (main thread).
    class Load {
    public:
        void cancel() {
            cancelled_ = true;
            completion_ = nullptr;
        }
        bool isCancelled() const { return cancelled_; }
        const std::string& url() const { return url_; }

    private:
        friend class WebImageLoader;
        std::string url_;
        Completion completion_;
        bool cancelled_ = false;
    };

    static constexpr size_t kMemoryLimit = 200;  // pictures kept in memory, least recent dropped
    static constexpr int kDownloads = 4;         // at the same time
    static constexpr double kTimeout = 15;       // seconds without progress
    static constexpr size_t kMaxBytes = 8u << 20;

    static WebImageLoader& shared();

    WebImageLoader();
    ~WebImageLoader();
    WebImageLoader(const WebImageLoader&) = delete;
    WebImageLoader& operator=(const WebImageLoader&) = delete;

    // Starts the load, or joins the one of the same URL under way. A picture in memory is
    // answered on the next turn of the main loop. An empty URL answers null.
    std::shared_ptr<Load> loadImage(const std::string& url, Completion completion);

    // The placeholder now (even for an empty URL), the picture when it is there.
    void setImage(ui::ImageView& view, const std::string& url, ui::ImagePtr placeholder);
    // The same for the button's background picture in the normal state.
    void setBackgroundImage(ui::Button& button, const std::string& url, ui::ImagePtr placeholder);
    // Drops the view's load; what it shows stays.
    void cancelImageLoad(const ui::View& view);
    // The URL the view waits for ("" when none). Main thread.
    std::string pendingUrl(const ui::View& view) const;

    // Caches. Any thread.
    ui::ImagePtr memoryImage(const std::string& url) const;
    std::filesystem::path diskPath(const std::string& url) const;
    static std::filesystem::path diskFolder();
    void clearMemory();
    void clearDisk();

    // Loads started and not yet answered or cancelled (main thread).
    size_t loadsInFlight() const;
    // Tests: waits for the workers, then runs the main loop's answers (main thread).
    void waitUntilIdle();
    // Tests: back to a new loader's state (loads dropped, memory emptied).
    void resetForTesting();

private:
    struct Job;
    void bind(const ui::View& view, const std::string& url, std::function<void(ui::ImagePtr)> show);
    void fetch(const std::shared_ptr<Job>& job);
    ui::ImagePtr readDisk(const std::string& url) const;
    void writeDisk(const std::string& url, const std::string& bytes);
    void remember(const std::string& url, const ui::ImagePtr& image);
    void deliver(const std::string& url, const ui::ImagePtr& image);

    // Memory cache (any thread).
    mutable std::mutex memoryMutex_;
    std::list<std::pair<std::string, ui::ImagePtr>> memory_;  // most recent first
    std::unordered_map<std::string, std::list<std::pair<std::string, ui::ImagePtr>>::iterator> memoryIndex_;
    // Disk writes and clearing.
    mutable std::mutex diskMutex_;

    // Main thread: the loads waiting for each URL, and each view's load.
    std::map<std::string, std::vector<std::shared_ptr<Load>>> waiting_;
    std::unordered_map<const ui::View*, std::shared_ptr<Load>> bindings_;

    foundation::OperationQueue queue_{"webImages"};
    foundation::OwnerToken token_;
};
