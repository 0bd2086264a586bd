// What LMButton and LMImageView share: showing a picture given by URL from the local
// cache or, failing that, from a queued download announced by a notification named by the
// URL. Only the URL a view was given last may reach it: every new URL drops the
// registrations for earlier ones, and an announcement that arrives for a dropped URL (even
// one already on its way to the main thread) is ignored. Registrations and pending work
// end with the view.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class LMImageLoading {
public:
    // `show` puts a picture on the view (main thread).
    explicit LMImageLoading(std::function<void(ui::ImagePtr)> show);
    ~LMImageLoading();
    LMImageLoading(const LMImageLoading&) = delete;
    LMImageLoading& operator=(const LMImageLoading&) = delete;

    // setImageViewWithPath:saveLocalType: for a class that looks the cache up for the save
    // types where `looksUp` says so.
    void setImageViewWithPath(const std::string& url, int saveLocalType, bool (*looksUp)(int saveType));
    // Registers for announcements of `url` (nothing for an empty one).
    void addObserverOfImage(const std::string& url);
    // An announcement: the picture is decoded and applied on the main thread.
    void updateImageWithNoti(const foundation::Notification& notification);
    // Shows willImage.
    void updateImageWithNotiPart();

    const ui::ImagePtr& willImage() const;
    void setWillImage(ui::ImagePtr image);
    // URLs being waited for (main thread).
    std::set<std::string> observedUrls() const;

private:
    struct State;
    void dropRegistrations();
    static void deliver(std::weak_ptr<State> weak, ui::ImagePtr image, std::optional<std::string> onlyFor);
    std::shared_ptr<State> state_;
};
