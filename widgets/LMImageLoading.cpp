#include "widgets/LMImageLoading.h"

#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMServices.h"

struct LMImageLoading::State {
    std::function<void(ui::ImagePtr)> show;
    ui::ImagePtr willImage;
    std::set<std::string> urls;
    foundation::OwnerToken token;  // registrations and posted work die with the state
};

LMImageLoading::LMImageLoading(std::function<void(ui::ImagePtr)> show) : state_(std::make_shared<State>()) {
    state_->show = std::move(show);
}

LMImageLoading::~LMImageLoading() { foundation::NotificationCenter::defaultCenter().removeObserver(state_->token); }

const ui::ImagePtr& LMImageLoading::willImage() const { return state_->willImage; }
void LMImageLoading::setWillImage(ui::ImagePtr image) { state_->willImage = std::move(image); }
std::set<std::string> LMImageLoading::observedUrls() const { return state_->urls; }

void LMImageLoading::dropRegistrations() {
    foundation::NotificationCenter::defaultCenter().removeObserver(state_->token);
    state_->urls.clear();
}

void LMImageLoading::setImageViewWithPath(const std::string& url, int saveLocalType, bool (*looksUp)(int)) {
    // A new URL, even an empty one, ends the wait for the earlier ones.
    dropRegistrations();
    if (url.empty()) return;
    if (looksUp(saveLocalType)) {
        if (auto path = LMDownImageOperation::localPathForUrl(url, saveLocalType)) {
            // A cached file that no longer decodes is fetched again.
            if (auto image = ui::Image::fromFile(path->string())) {
                state_->show(image);
                return;
            }
        }
    }
    LMServices::current()->addDownImageWithImageUrl(url, saveLocalType);
    addObserverOfImage(url);
}

namespace {

// The announced picture, decoded on the posting thread; null for anything else.
ui::ImagePtr announcedImage(const foundation::Notification& notification) {
    const auto* downloaded = notification.info<std::shared_ptr<const LMDownloadedImage>>();
    if (!downloaded || !*downloaded) return nullptr;
    return ui::Image::fromData((*downloaded)->data.data(), (*downloaded)->data.size());
}

}  // namespace

// willImage is written and shown on the main thread only; `onlyFor` (when set) is the URL
// the picture belongs to, which must still be awaited by then.
void LMImageLoading::deliver(std::weak_ptr<State> weak, ui::ImagePtr image, std::optional<std::string> onlyFor) {
    if (!image) return;
    foundation::RunLoop::main().post([weak = std::move(weak), image = std::move(image), onlyFor = std::move(onlyFor)] {
        auto state = weak.lock();
        if (!state || (onlyFor && !state->urls.count(*onlyFor))) return;
        state->willImage = image;
        state->show(state->willImage);
    });
}

void LMImageLoading::addObserverOfImage(const std::string& url) {
    if (url.empty() || !state_->urls.insert(url).second) return;
    std::weak_ptr<State> weak = state_;
    foundation::NotificationCenter::defaultCenter().addObserver(
        state_->token, url, nullptr, [weak](const foundation::Notification& notification) {
            deliver(weak, announcedImage(notification), notification.name);
        });
}

void LMImageLoading::updateImageWithNoti(const foundation::Notification& notification) {
    deliver(state_, announcedImage(notification), std::nullopt);
}

void LMImageLoading::updateImageWithNotiPart() { state_->show(state_->willImage); }
