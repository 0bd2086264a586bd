// Downloads one image (gift pictures, room pictures, user photos) on the web manager's
// download queue, counts its bytes as picture traffic, stores it where its save type says
// and announces it on the main thread with a notification named by its URL, so every view
// waiting for that URL can pick it up.
//
//   auto operation = std::make_shared<LMDownImageOperation>(url, LMDownImageOperation::kSaveAtDocuments);
//   operation->setObjectItem(giftItem);
//   LMDownImageOperation::addOperationUnlessQueued(queue, operation);
//
//   observe(url, nullptr, [](const foundation::Notification& n) {
//       auto image = *n.info<std::shared_ptr<const LMDownloadedImage>>();   // bytes, format, size
//   });
//
// Only a complete PNG, JPEG or GIF answered with a 2xx status counts: anything else is
// neither counted, stored nor announced. A download ends after a total time and a size
// limit (setDownloadLimits). The stored file's name is localFileNameForUrl(url): a
// digest of the whole URL and the URL's last path component made safe, so it never leaves
// its folder and two URLs never share a file; readers find it with localPathForUrl.
// A gift item (LMGiftItem) downloaded to Documents is also appended to the archived gift
// list.
#pragma once

#include "LumoraModel/model/LMImageData.h"
#include "LumoraModel/model/LMItemSupport.h"
#include "platform/foundation/OperationQueue.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class LMBaseItem;

// What the URL notification carries in its userInfo, as std::shared_ptr<const
// LMDownloadedImage>.
struct LMDownloadedImage {
    std::string imageUrl;
    std::string data;  // the image file's bytes
    LMImageInfo info;
    // Where it was stored; nullopt for a save type that stores nothing or a failed write.
    std::optional<std::filesystem::path> file;
};

class LMDownImageOperation : public foundation::Operation {
public:
    // Save types: Documents (and, for a gift item, the archived gift list), the temporary
    // room-picture folder, Documents/userPhoto; any other value stores nothing.
    static constexpr int kSaveAtDocuments = 1;
    static constexpr int kSaveAtTemporaryRoomPic = 2;
    static constexpr int kSaveAtUserPhoto = 3;

    struct Limits {
        double totalSeconds = 60;       // the whole download
        double stallSeconds = 15;       // without any byte
        std::size_t maxBytes = 8u << 20;
    };
    static void setDownloadLimits(Limits limits);
    static Limits downloadLimits();

    // initWithImageUrl:saveType:
    LMDownImageOperation(std::string imageUrl, int saveType);
    ~LMDownImageOperation() override;

    std::string imageUrl() const { return imageUrl_.get(); }
    void setImageUrl(std::string url) { imageUrl_.set(std::move(url)); }
    int saveType() const { return saveType_.load(); }
    void setSaveType(int type) { saveType_.store(type); }
    std::shared_ptr<LMBaseItem> objectItem() const { return objectItem_.get(); }
    void setObjectItem(std::shared_ptr<LMBaseItem> item) { objectItem_.set(std::move(item)); }

    void main() override;

    // The file name an image of `url` is stored under (no folder part), and the stored
    // file of a save type when it exists.
    static std::string localFileNameForUrl(std::string_view url);
    static std::optional<std::filesystem::path> localPathForUrl(std::string_view url, int saveType);

    // Adds `operation` unless an operation of `queue` that has not finished has an equal
    // imageUrl; check and add are one step for all callers. Whether it was added.
    static bool addOperationUnlessQueued(foundation::OperationQueue& queue,
                                         std::shared_ptr<LMDownImageOperation> operation);
    // Whether an operation of `queue` that has not finished has that imageUrl. A download
    // stores its picture before it counts as finished.
    static bool isDownloading(const foundation::OperationQueue& queue, const std::string& url);

private:
    std::optional<std::string> download(const std::string& url) const;
    std::optional<std::filesystem::path> store(const std::string& data, const std::string& url) const;
    void addGiftToArchivedList() const;

    LMAtomicValue<std::string> imageUrl_;
    std::atomic<int> saveType_{0};
    LMAtomicValue<std::shared_ptr<LMBaseItem>> objectItem_;
};
