/*
 * Posts shares to a service and keeps the state of a share sheet that has no view. presentSheet
 * filters and stores the entries, and tapTarget takes the sheet down and sends the tap either to a
 * registered handler or to share. share reports through its completion, from a posted task when it
 * refuses early and from the HTTP answer otherwise. The members have no lock, so calls must stay
 * on the main thread.
 */
#include "platform/kits/ShareKit.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace kits {

namespace {

// Pictures travel as text in a form field, two digits a byte with the high half first: 0xA7
// becomes "a7". The field is therefore twice the picture's size, and empty for no picture.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

const std::map<std::string, std::string>& displayNames() {
    static const std::map<std::string, std::string> names = {
        {ShareKit::kChirplet, "Chirplet"},      {ShareKit::kTencentWeibo, "腾讯微博"},
        {ShareKit::kQzone, "QQ空间"},           {ShareKit::kRenren, "人人网"},
        {ShareKit::kWechatSession, "微信好友"}, {ShareKit::kWechatTimeline, "微信朋友圈"},
        {ShareKit::kFacebook, "Facebook"},      {ShareKit::kTwitter, "Twitter"},
    };
    return names;
}

}  // namespace

ShareKit& ShareKit::shared() {
    static ShareKit* const kit = new ShareKit;
    return *kit;
}

void ShareKit::setAppKey(std::string key) { appKey_ = std::move(key); }

void ShareKit::setServiceRoot(std::string root) { root_ = std::move(root); }

const std::vector<std::string>& ShareKit::platforms() {
    static const std::vector<std::string> list = {kChirplet,      kTencentWeibo,   kQzone,    kRenren,
                                                  kWechatSession, kWechatTimeline, kFacebook, kTwitter};
    return list;
}

std::optional<std::string> ShareKit::displayNameOf(const std::string& platform) {
    const auto found = displayNames().find(platform);
    if (found == displayNames().end()) return std::nullopt;
    return found->second;
}

foundation::Outcome<bool> ShareKit::registerTarget(const foundation::Json& name, std::string displayName,
                                                   std::string smallIcon, std::string largeIcon, Handler handler) {
    // The name arrives as JSON, so its type is checked at run time; a number, null or "" fails and
    // leaves the registered targets as they were.
    if (!name.is_string() || name.get<std::string>().empty())
        return foundation::Outcome<bool>::failure("a share target's name must be a text");
    const std::string key = name.get<std::string>();
    targets_[key] = Target{key, std::move(displayName), std::move(smallIcon), std::move(largeIcon), std::move(handler)};
    return foundation::Outcome<bool>::success(true);
}

// The pointer leads into the map. Registering other names leaves it valid, registering the same
// name rewrites the target it points to, and reset() makes it dangle.
const ShareKit::Target* ShareKit::target(const std::string& name) const {
    const auto found = targets_.find(name);
    return found == targets_.end() ? nullptr : &found->second;
}

void ShareKit::share(const std::string& platform, const Record& record, Completion completion) {
    // Holds its own copy of the completion, which may outlive the caller's, and tests it because
    // calling an empty std::function throws.
    auto answer = [completion](bool ok, const std::string& error) {
        if (completion) completion(ok, error);
    };
    if (!displayNameOf(platform)) {
        // Posted rather than called, so a caller on the main thread gets control back before its
        // completion runs, just as with a real request.
        foundation::RunLoop::main().post(token_, [answer, platform] { answer(false, "unknown platform " + platform); });
        return;
    }
    if (root_.empty()) {
        foundation::RunLoop::main().post(token_, [answer] { answer(false, "no share service"); });
        return;
    }
    foundation::HttpRequest request;
    request.url = root_ + "share";
    request.timeout = timeout_;
    request.formFields = {{"appkey", appKey_},
                          {"platform", platform},
                          {"text", record.text},
                          {"picture", hexOf(record.picture)},
                          {"wxtype", std::to_string(record.wxMessageType)}};
    foundation::HttpClient::shared().start(
        token_, std::move(request), [answer](const foundation::HttpResponse& response) {
            if (!response.completed()) {
                answer(false, response.errorText.empty() ? "no answer" : response.errorText);
                return;
            }
            // Integer division keeps the hundreds digit: 204 gives 2 and passes, 302 gives 3 and
            // is reported as "status 302".
            if (response.status / 100 != 2) {
                answer(false, "status " + std::to_string(response.status));
                return;
            }
            // With these arguments parse does not throw on bad text but returns a discarded value,
            // which is not an object and so ends as "malformed answer".
            const auto body = foundation::Json::parse(response.body, nullptr, false);
            // A 2xx status is not enough: the body must carry its own code 200. {"code": 500,
            // "reason": "full"} ends as false with "full".
            if (body.is_object() && foundation::json::intValue(body, "code") == 200) {
                answer(true, {});
                return;
            }
            answer(false,
                   body.is_object() ? foundation::json::stringValue(body, "reason") : std::string("malformed answer"));
        });
}

bool ShareKit::answerAccepted(std::string_view body, std::string& reason) {
    const auto json = foundation::Json::parse(body, nullptr, false);
    if (!json.is_object()) {
        reason = "malformed answer";
        return false;
    }
    if (foundation::json::intValue(json, "code") == 200) {
        // Cleared so that text left from an earlier answer is not taken for this one's reason.
        reason.clear();
        return true;
    }
    reason = foundation::json::stringValue(json, "reason");
    return false;
}

void ShareKit::presentSheet(std::any presenter, Record record, std::vector<std::string> entries,
                            Completion completion) {
    // Filtered once, when the sheet is shown: a target registered afterwards does not bring its
    // dropped entry back.
    std::erase_if(entries, [this](const std::string& entry) { return !displayNameOf(entry) && !target(entry); });
    // A sheet already showing is overwritten without its completion being called.
    sheet_ = Sheet{std::move(presenter), std::move(record), std::move(entries), std::move(completion)};
}

bool ShareKit::tapTarget(const std::string& name) {
    if (!sheet_) return false;
    if (std::find(sheet_->entries.begin(), sheet_->entries.end(), name) == sheet_->entries.end()) return false;
    // The sheet is moved out and cleared before anything runs, so a handler can present a new
    // sheet without having it wiped on return.
    Sheet shown = std::move(*sheet_);
    sheet_.reset();
    // Own targets are looked up first, so one registered as "qzone" takes the tap from the
    // platform of that name. The sheet's completion is not called on this path; it belongs to
    // shares.
    if (const Target* own = target(name)) {
        if (own->handler) own->handler(shown.presenter);
        return true;
    }
    share(name, shown.record, shown.completion);
    return true;
}

void ShareKit::reset() {
    appKey_.clear();
    root_.clear();
    timeout_ = 10;
    targets_.clear();
    sheet_.reset();
}

}  // namespace kits
